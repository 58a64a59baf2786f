/*
 * Folds the 0 to 100 reports of several engine runs into one figure. begin lays the weighted runs
 * of each call end to end, report places a percentage inside the current run's span, and nextCall
 * moves to the next call's runs. Outside pass-through the figure never falls between one begin and
 * the next.
 */
#include "APStitchProgress.h"

#include <algorithm>
#include <numeric>

void APStitchProgress::begin(std::vector<CallPlan> calls) {
    m_calls = std::move(calls);
    m_passThrough = false;
    m_total = 0.0;
    // The extra last entry holds the total, so endCall can read the end of the last call too.
    m_callStart.assign(m_calls.size() + 1, 0.0);
    for (size_t i = 0; i < m_calls.size(); ++i) {
        m_callStart[i] = m_total;
        m_total += std::accumulate(m_calls[i].begin(), m_calls[i].end(), 0.0);
    }
    m_callStart[m_calls.size()] = m_total;
    if (m_total <= 0.0) m_total = 1.0;
    m_figure = 0.0f;
    m_call = 0;
    m_run = 0;
    m_last = -1;
    startRun();
}

void APStitchProgress::beginPassThrough() {
    m_passThrough = true;
    m_figure = 0.0f;
}

void APStitchProgress::startRun() {
    const double figure = static_cast<double>(m_figure);
    if (m_call < m_calls.size() && m_run < m_calls[m_call].size()) {
        const CallPlan& plan = m_calls[m_call];
        double before = m_callStart[m_call];
        for (size_t i = 0; i < m_run; ++i) before += plan[i];
        // A run that an unforeseen one pushed forward keeps its end and gives up its start.
        m_runStart = std::max(100.0 * before / m_total, figure);
        m_runEnd = std::max(100.0 * (before + plan[m_run]) / m_total, m_runStart);
    } else {
        // A run the plan did not foresee: half of what is left up to the end of the next call,
        // whose runs then start later.
        const size_t next = std::min(m_call + 2, m_calls.size());
        // With the plan {{1, 1}, {2}}, a third run in the first call starting at 50 gets 50 to 75,
        // which leaves room for the second call.
        const double nextEnd =
            m_call < m_calls.size() ? 100.0 * m_callStart[next] / m_total : 100.0;
        m_runStart = figure;
        m_runEnd = figure + (std::max(nextEnd, figure) - figure) / 2.0;
    }
}

void APStitchProgress::nextCall() {
    if (m_passThrough) return;
    if (m_call < m_calls.size()) ++m_call;
    m_run = 0;
    m_last = -1;
    startRun();
}

void APStitchProgress::endCall() {
    if (m_passThrough || m_call >= m_calls.size()) return;
    const float end = static_cast<float>(100.0 * m_callStart[m_call + 1] / m_total);
    m_figure = std::max(m_figure, end);
}

float APStitchProgress::report(int64_t percent) {
    const int64_t p = std::clamp<int64_t>(percent, 0, 100);
    if (m_passThrough) {
        m_figure = static_cast<float>(p);
        return m_figure;
    }
    // A return to 0 after a positive report marks a new run. Repeated zeros don't count, nor does
    // a call's first zero, since m_last is then -1.
    if (p == 0 && m_last > 0) {
        ++m_run;
        startRun();
    }
    m_last = p;
    const double v = m_runStart + (m_runEnd - m_runStart) * static_cast<double>(p) / 100.0;
    m_figure = std::max(m_figure, static_cast<float>(v));
    return m_figure;
}
