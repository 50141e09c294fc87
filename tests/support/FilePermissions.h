// File permissions that hold in the tests also when they run as root, as they do on
// many build machines: root passes every permission check unless it gives up the
// two capabilities that let it.
#pragma once

#include <string>
#include <vector>

/** While it lives, the calling thread meets file permissions as an ordinary user
    does: the effective capabilities that override them (CAP_DAC_OVERRIDE and
    CAP_DAC_READ_SEARCH) are set aside, and given back by the destructor. Without
    them nothing changes. Capabilities belong to a thread: other threads keep theirs. */
class FilePermissionsEnforced
{
public:
    FilePermissionsEnforced();
    ~FilePermissionsEnforced();

    FilePermissionsEnforced (const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator= (const FilePermissionsEnforced&) = delete;

private:
    bool restore = false;
    unsigned int savedEffective[2] {};
};

/** The program and arguments that run program with arguments so that file
    permissions hold for it: through setpriv without those capabilities when this
    process is root, as they are otherwise. */
std::vector<std::string> withFilePermissionsEnforced (const std::string& program, const std::vector<std::string>& arguments);
