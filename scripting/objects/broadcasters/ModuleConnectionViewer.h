#pragma once

// ModuleConnectionViewer: how a broadcaster's module-parameter source shows
// one of its modules in the broadcaster map: one row per listened
// parameter, "<module id>.<parameter>: <value>" in Consolas at 14, 24 high
// and as wide as its text plus 30. Each row re-reads its parameter on the
// pooled UI timer and blinks when the value changed (its text alpha is
// 0.3 + 0.7 x the blink level, which falls by 0.05 a tick).
//
// The child object is what ModuleParameterListener::getChildObjects gives:
// "processorId" (the module's id, looked up in the tree under the root) and
// "parameterIds" (parameter names or indexes; one the module does not know
// gives no row).
//
// Threads: the message thread (construction, painting, the timers); the
// module is held weakly, a row of a module that went shows its last value.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class Processor;

namespace ScriptingObjects
{

class ModuleConnectionViewer : public juce::Component
{
public:
    class ParameterConnection : public juce::Component,
                                public PooledUIUpdater::SimpleTimer
    {
    public:
        ParameterConnection (Processor& module, int parameterIndex, PooledUIUpdater* updater);
        ~ParameterConnection() override;

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

        juce::String getText() const;
        float getBlinkLevel() const noexcept { return blinkLevel; }
        int getPreferredWidth() const;

        static juce::Font getRowFont();
        static constexpr int rowHeight = 24;

    private:
        juce::WeakReference<Processor> module;
        const int parameterIndex;
        const juce::String prefix;
        float lastValue = 0.0f;
        float blinkLevel = 0.0f;
    };

    ModuleConnectionViewer (Processor* root, const juce::var& childObject, PooledUIUpdater* updater);

    int getNumRows() const noexcept { return rows.size(); }
    ParameterConnection* getRow (int index) const noexcept { return rows[index]; }

    // The rows stacked from the top, the width of the widest.
    juce::Rectangle<int> getPreferredBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::OwnedArray<ParameterConnection> rows;
};

} // namespace ScriptingObjects
} // namespace vantor
