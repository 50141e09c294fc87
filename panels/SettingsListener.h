// What the settings panel tells its owner.
#pragma once

/** The settings panel tells its listener when it changed the library folder. */
class SettingsListener
{
public:
    virtual ~SettingsListener() = default;

    /** The "libraryPath" setting now names another folder: the library is to be
        read again from there. Message thread. */
    virtual void settingsChanged() {}
};
