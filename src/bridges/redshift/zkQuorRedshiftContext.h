// The evaluation context of one shape-node instance for one frame of a
// Redshift render: the render settings the graph reads, the result of every
// motion step merged into one data block, the steps' times and the
// instance's world matrix at every step.
#pragma once

#include <memory>
#include <vector>

#include <Imath/ImathMatrix.h>

#include "framework/zkQuorApplicationContext.h"

class zkQuorData;
class zkQuorGraphExecution;

class zkQuorRedshiftContext : public zkQuorApplicationContext,
                              public std::enable_shared_from_this<zkQuorRedshiftContext>
{
public:
    zkQuorRedshiftContext();
    ~zkQuorRedshiftContext() override;

    // The attributes the Redshift objects write through their own channels.
    void reserveAttributes() override;

    // Runs one motion step at time: the first result becomes the frame's
    // result, later ones give its objects their time samples. Samples whose
    // element counts differ from the first step's are left out and reported
    // to the render log. The time is recorded whether or not the step gave a
    // result; an empty execution is no step.
    void addSample(std::shared_ptr<zkQuorGraphExecution> execution, float time);

    std::shared_ptr<zkQuorData> result;
    std::vector<float> sampleTimes;
    std::vector<Imath::M44f> transforms;
};
