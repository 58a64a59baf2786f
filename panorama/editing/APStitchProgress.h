// Folds the engine's progress runs into one figure. Every engine call reports one or more
// runs that each go from 0 to 100; a stitch is a plan of calls, each given its share of
// 0..100 and its runs a part of that share by weight. A run beyond the plan takes half of
// what is left up to the end of the next call, so the figure rises once from 0 to 100 and
// never falls, however many runs the engine makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class APStitchProgress {
  public:
    // The relative weights of one call's expected runs.
    using CallPlan = std::vector<double>;

    // A plan for a whole stitch: the calls in order. Every call's share is the sum of its
    // weights over the plan's total. Starts the figure at 0.
    void begin(std::vector<CallPlan> calls);
    // The next call of the plan starts (the first call starts with begin).
    void nextCall();
    // The call ended well: its share is full.
    void endCall();
    // One engine report (clamped to 0..100); answers the figure.
    float report(int64_t percent);
    // Passes every report through as it comes, falling too (the fine-tune re-stitch).
    void beginPassThrough();

    float figure() const { return m_figure; }
    void reset() { m_figure = 0.0f; }

  private:
    void startRun();

    std::vector<CallPlan> m_calls;
    std::vector<double> m_callStart;  // cumulative, 0..100
    double m_total = 0.0;
    bool m_passThrough = true;
    size_t m_call = 0;
    size_t m_run = 0;
    double m_runStart = 0.0;
    double m_runEnd = 0.0;
    int64_t m_last = -1;  // last report of the current run
    float m_figure = 0.0f;
};
