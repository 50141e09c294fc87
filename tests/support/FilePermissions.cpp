/*
 * Sets aside and gives back the two capabilities that let root pass file permission checks,
 * through raw capget and capset calls whose version-3 header carries two 32-bit words per set. The
 * constructor saves both effective words and clears the bits only when one is held; the destructor
 * restores them only when that clear succeeded. For a child, root's command is prefixed with
 * setpriv dropping them from the bounding set.
 */
#include "FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Both capability numbers are below 32, so their bits lie in the first word, data[0].
    constexpr unsigned int permissionOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

    bool getCapabilities (__user_cap_data_struct (&data)[2])
    {
        // Pid 0 addresses the calling thread only.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall (SYS_capget, &header, data) == 0;
    }

    bool setCapabilities (__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall (SYS_capset, &header, data) == 0;
    }
}

FilePermissionsEnforced::FilePermissionsEnforced()
{
    __user_cap_data_struct data[2] {};

    // On failure or with neither bit held, restore stays false and the destructor does nothing.
    if (! getCapabilities (data) || (data[0].effective & permissionOverrides) == 0)
        return;

    savedEffective[0] = data[0].effective;
    savedEffective[1] = data[1].effective;
    data[0].effective &= ~permissionOverrides;
    restore = setCapabilities (data);
}

FilePermissionsEnforced::~FilePermissionsEnforced()
{
    __user_cap_data_struct data[2] {};

    if (! restore || ! getCapabilities (data))
        return;

    data[0].effective = savedEffective[0];
    data[1].effective = savedEffective[1];
    setCapabilities (data);
}

std::vector<std::string> withFilePermissionsEnforced (const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;

    // Otherwise the command is just the program and its arguments.
    if (::geteuid() == 0)
        command = { "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--" };

    command.push_back (program);
    command.insert (command.end(), arguments.begin(), arguments.end());
    return command;
}
