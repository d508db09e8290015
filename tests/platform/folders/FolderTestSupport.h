#pragma once

// Test helpers for the per-user folders: environment variables set for one
// scope, and a fresh machine (an empty home whose configuration and
// documents folders do not exist yet) below the test home.

#include "tests/support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vantor::test
{

// Sets or unsets environment variables and restores the old values when it
// goes out of scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const juce::String& value)
    {
        remember (name);
        setenv (name.c_str(), value.toRawUTF8(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        unsetenv (name.c_str());
    }

private:
    void remember (const std::string& name)
    {
        if (saved.count (name) != 0)
            return;

        const char* value = std::getenv (name.c_str());
        saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

// A machine on which the product never ran: HOME is a fresh folder, and its
// ".config" (XDG_CONFIG_HOME) and "Documents" (XDG_DOCUMENTS_DIR) do not
// exist yet. Restores the environment and removes the folder at the end.
class FreshMachine
{
public:
    FreshMachine()
    {
        home = testHome().getChildFile ("machines").getNonexistentChildFile ("home", {}, false);
        home.createDirectory();

        environment.set ("HOME", home.getFullPathName());
        environment.set ("XDG_CONFIG_HOME", config().getFullPathName());
        environment.set ("XDG_DOCUMENTS_DIR", documents().getFullPathName());
    }

    ~FreshMachine()
    {
        home.deleteRecursively();
    }

    juce::File config() const { return home.getChildFile (".config"); }
    juce::File documents() const { return home.getChildFile ("Documents"); }
    juce::File appData() const { return config().getChildFile ("VelmoraSounds/Corvane"); }
    juce::File defaultSamples() const { return documents().getChildFile ("VelmoraSounds/Corvane/Samples"); }

    juce::File home;
    ScopedEnvironment environment;
};

} // namespace vantor::test
