#pragma once

// A node as the host's parallel evaluation manager sees it.
class MEvaluationNode
{
public:
    MEvaluationNode() = default;
};
