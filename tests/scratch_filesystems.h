#pragma once
// Folders with filesystem behaviour the write-safety tests need: a small
// filesystem that fills up, and a folder no one may write into, root
// included. Both need root to mount a tmpfs; each says whether it managed.
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace ScratchFilesystems {

// A tmpfs of the given size mounted on a folder for the life of the object,
// and unmounted again whatever happens in between.
class SmallFilesystem {
public:
  SmallFilesystem(std::string const &folder, char const *size)
      : m_folder(folder) {
    std::string const options = std::string("size=") + size;
    m_mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0,
                                            options.c_str()) == 0;
  }
  ~SmallFilesystem() {
    if (m_mounted)
      ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallFilesystem(SmallFilesystem const &) = delete;
  SmallFilesystem &operator=(SmallFilesystem const &) = delete;

  bool mounted() const { return m_mounted; }
  std::string const &folder() const { return m_folder; }

private:
  std::string m_folder;
  bool m_mounted = false;
};

// A folder (created here) that is filled while writable and then locked:
// permission bits stop other users, and for root, who passes those, the
// folder is a small filesystem remounted read-only. `locked()` says whether
// writes into it now fail.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(std::string const &folder)
      : m_disk((std::filesystem::create_directories(folder), folder), "16m") {}
  ~ReadOnlyFolder() { unlock(); }
  ReadOnlyFolder(ReadOnlyFolder const &) = delete;
  ReadOnlyFolder &operator=(ReadOnlyFolder const &) = delete;

  std::string const &folder() const { return m_disk.folder(); }

  void lock() {
    if (m_disk.mounted())
      ::mount(nullptr, folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
              nullptr);
    else
      std::filesystem::permissions(folder(),
                                   std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_exec);
  }
  void unlock() {
    if (m_disk.mounted())
      ::mount(nullptr, folder().c_str(), nullptr, MS_REMOUNT, nullptr);
    else
      std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
  }
  bool locked() const { return ::access(folder().c_str(), W_OK) != 0; }

private:
  SmallFilesystem m_disk;
};

} // namespace ScratchFilesystems
