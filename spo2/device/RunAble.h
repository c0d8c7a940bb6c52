// Queued steps: work the live session runs only once every packet queued before it is answered.
#pragma once

#include <deque>
#include <memory>
#include <utility>

namespace NSRunAble {

class IRunAble {
public:
    // Steps are held through this interface, so deleting one must reach the concrete type.
    virtual ~IRunAble() = default;
    virtual void Run() = 0;
};

} // namespace NSRunAble

namespace UnaryCmd {

// A step that calls one function with one parameter, kept by value until it runs.
template <class F, class P>
class SinglePrmCmd : public NSRunAble::IRunAble {
public:
    SinglePrmCmd(F function, P parameter) : m_function(std::move(function)), m_parameter(std::move(parameter)) {}
    void Run() override { m_function(m_parameter); }

private:
    F m_function;
    P m_parameter;
};

} // namespace UnaryCmd

// The session's step queue, oldest step first.
using StepQueue = std::deque<std::shared_ptr<NSRunAble::IRunAble>>;

// Queues a step that hands (window, message id) to the function, typically to post that
// message once the command queue has drained.
template <class Window>
void PostWhenIdle(StepQueue& steps, void (*function)(const std::pair<Window*, int>&), Window* window, int messageId)
{
    using Step = UnaryCmd::SinglePrmCmd<void (*)(const std::pair<Window*, int>&), std::pair<Window*, int>>;
    steps.push_back(std::make_shared<Step>(function, std::make_pair(window, messageId)));
}

// Queues a step that calls a session routine with the session.
template <class Session>
void RunWhenIdle(StepQueue& steps, void (*function)(Session*), Session* session)
{
    using Step = UnaryCmd::SinglePrmCmd<void (*)(Session*), Session*>;
    steps.push_back(std::make_shared<Step>(function, session));
}

// Takes the oldest step off the queue and runs it; false when there was none. The step is
// removed before it runs, so a step may queue further steps (they run after the others).
bool RunFirstStep(StepQueue& steps);
