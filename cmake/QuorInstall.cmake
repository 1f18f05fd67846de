# What `cmake --install` puts into its prefix: every deliverable, each in a
# folder named for the program that loads it, so that a site points each host
# and renderer at one folder of one prefix (the README lists the variables).
# The public library's files (lib/, include/, its CMake package and its
# pkg-config file) are installed by src/api. Each deliverable is a component of
# its own name: `cmake --install <build> --component zkQuorMaya` installs one.
# The stand-ins are not installed: the real host and renderers take their place.
include(GNUInstallDirs)

# target, component, destination
set(_quor_installed
  zkQuorCacheInfo                 zkQuorCacheInfo                ${CMAKE_INSTALL_BINDIR}
  zkQuorMaya                      zkQuorMaya                     maya/plug-ins
  zkQuorPrmanRender               zkQuorPrmanRender              prman/procedurals
  zkQuorDLRender                  zkQuorDLRender                 3delight/procedurals
  zkQuorArnold                    zkQuorArnold                   arnold/plugins
  vray_zkQuorVRay                 libvray_zkQuorVRay             vray/plugins
  zkQuorArnoldMtoa                zkQuorArnoldMtoa               mtoa/extensions
  libvraytr_zkQuorVRayTranslator  libvraytr_zkQuorVRayTranslator vrayformaya/translators
  zkQuorMaya_redshift             zkQuorMaya_redshift            redshift/extensions)

while(_quor_installed)
  list(POP_FRONT _quor_installed _target _component _destination)
  if(TARGET ${_target})
    install(TARGETS ${_target}
      RUNTIME DESTINATION ${_destination} COMPONENT ${_component}
      LIBRARY DESTINATION ${_destination} COMPONENT ${_component})
  endif()
endwhile()

# The plug-in's script, which the plug-in sources when it loads.
if(TARGET zkQuorMaya)
  install(FILES "${PROJECT_SOURCE_DIR}/src/maya/scripts/zkQuor.mel" DESTINATION maya/scripts COMPONENT zkQuorMaya)
endif()
