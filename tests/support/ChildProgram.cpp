/*
 * Runs test programs as children and reports on them. A scratch folder is made with mkdtemp and
 * removed together with its owner. A spawned child gets a chosen environment, arguments and
 * working directory, with its output and error sent to files in its own folder. A child started by
 * a shell launcher is adopted instead, through a pid file written before the exec and a status
 * file written once it ends. isRunning learns the end by reaping the pid or by reading that
 * status, and caches the exit status that the waits and sendSignal build on.
 */
#include "ChildProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    using Clock = std::chrono::steady_clock;

    // mkdtemp rewrites the trailing Xs in place, so the string's own buffer is passed and then
    // returned. A failure throws rather than leaving a test without a folder.
    std::string makeTempFolder()
    {
        auto base = std::filesystem::temp_directory_path() / "vorniq-test.XXXXXX";
        auto pattern = base.string();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a scratch folder");
        return pattern;
    }
}

// A missing or unreadable file gives an empty string, which adopt and isRunning take to mean "not
// written yet".
std::string readTextFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent folders are created first, and the file is truncated and written in binary so the text
// comes back byte for byte.
void writeTextFile (const std::string& path, const std::string& text)
{
    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
}

ScratchFolder::ScratchFolder() : folderPath (makeTempFolder()) {}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all (folderPath, ignored);
}

ChildProgram::ChildProgram (const std::string& program, const Options& options)
{
    folder = makeTempFolder();
    outPath = folder + "/stdout";
    errPath = folder + "/stderr";

    // The parent's environment is copied into a map, the unset names are removed, and then the
    // given values are applied. An explicit option therefore overrides both an inherited value and
    // an unset of the same name.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        std::string text (*entry);
        auto equals = text.find ('=');
        if (equals != std::string::npos)
            environment[text.substr (0, equals)] = text.substr (equals + 1);
    }
    for (auto& name : options.unsetEnvironment)
        environment.erase (name);
    for (auto& [name, value] : options.environment)
        environment[name] = value;

    std::vector<std::string> envText, argText { program };
    for (auto& [name, value] : environment)
        envText.push_back (name + "=" + value);
    argText.insert (argText.end(), options.arguments.begin(), options.arguments.end());

    // These pointers point into envText and argText, which must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<char*> envp, argv;
    for (auto& e : envText) envp.push_back (e.data());
    for (auto& a : argText) argv.push_back (a.data());
    envp.push_back (nullptr);
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input comes from /dev/null, so a child that reads input gets end-of-file instead of
    // waiting.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (! options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np (&actions, options.workingDirectory.c_str());

    // The child starts with no signals blocked, whatever the test runner does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attributes, &none);
    ownProcessGroup = options.ownProcessGroup;

    if (ownProcessGroup)
        posix_spawnattr_setpgroup (&attributes, 0);

    // posix_spawn applies the signal mask and process group set above only when these flags say
    // so.
    posix_spawnattr_setflags (&attributes, (short) (POSIX_SPAWN_SETSIGMASK | (ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0)));

    auto result = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    // posix_spawn returns its error number rather than setting errno, so the result itself is
    // passed to strerror.
    if (result != 0)
        throw std::runtime_error ("cannot start " + program + ": " + std::strerror (result));
}

ChildProgram::~ChildProgram()
{
    // A child still running is killed and then waited for, for up to five seconds.
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        waitForExit (5000);
    }

    // A negative pid signals the whole process group, which also reaches processes the child
    // started that stayed in its group.
    if (ownProcessGroup && pid > 0)
        ::kill (-pid, SIGKILL);

    std::error_code ignored;

    if (! folder.empty())
        std::filesystem::remove_all (folder, ignored);
}

// Polls until the pid file holds a whole line; the launcher writes it with a rename and ends it
// with a newline. Returns null on timeout. An adopted program has no folder, so its destructor
// removes nothing.
std::unique_ptr<ChildProgram> ChildProgram::adopt (const std::string& stem, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::string pidText;

    while ((pidText = readTextFile (stem + ".pid")).find ('\n') == std::string::npos)
    {
        if (Clock::now() > deadline)
            return nullptr;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    std::unique_ptr<ChildProgram> program (new ChildProgram());
    program->pid = (pid_t) std::stol (pidText);
    program->errPath = stem + ".stderr";
    program->outPath = stem + ".stdout";
    program->statusPath = stem + ".status";
    return program;
}

std::string ChildProgram::launcherScript (const std::string& stemVariable, const std::vector<std::string>& command)
{
    // Each word is wrapped in single quotes, and an embedded quote becomes '\'' (close, escaped
    // quote, reopen), so the shell passes every word through literally.
    auto quoted = [] (const std::string& word)
    {
        std::string text = "'";

        for (auto c : word)
            text += c == '\'' ? std::string ("'\\''") : std::string (1, c);

        return text + "'";
    };

    std::string words;

    for (auto& word : command)
        words += " " + quoted (word);

    // The pid is written before the exec, so it is the program's own; the status once
    // the program ended, each file renamed into place whole.
    return "#!/bin/sh\n"
           "stem=\"$" + stemVariable + "\"\n"
           "sh -c 'stem=$1; shift; echo $$ > \"$stem.pid.new\" && mv \"$stem.pid.new\" \"$stem.pid\"; "
           "exec \"$@\" > \"$stem.stdout\" 2> \"$stem.stderr\"' launcher \"$stem\"" + words + " < /dev/null &\n"
           "wait $!\n"
           "echo $? > \"$stem.status.new\" && mv \"$stem.status.new\" \"$stem.status\"\n";
}

bool ChildProgram::isRunning()
{
    if (exitStatus.has_value())
        return false;

    if (! statusPath.empty())
    {
        auto status = readTextFile (statusPath);

        // An empty status file means the launcher has not yet written it.
        if (! status.empty())
        {
            exitStatus = std::stoi (status);
            return false;
        }

        // Not ours to reap: it counts as running until its launcher writes the status,
        // which comes a moment after the program itself has gone.
        return true;
    }

    int status = 0;
    // WNOHANG keeps this check from blocking. A result of 0 means still running, while an error
    // such as an already reaped pid counts as not running and leaves no status.
    auto reaped = ::waitpid (pid, &status, WNOHANG);

    if (reaped == pid)
    {
        // A death by signal is reported as 128 plus the signal number, as shells do; for example,
        // SIGKILL (9) gives 137.
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return false;
    }

    return reaped == 0;
}

std::optional<int> ChildProgram::waitForExit (int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    while (isRunning())
    {
        if (Clock::now() > deadline)
            return {};

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return exitStatus;
}

bool ChildProgram::waitForStandardError (const std::string& text, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (standardError().find (text) != std::string::npos)
            return true;

        // Output written between the last read and the exit is caught by this one final read.
        if (! isRunning())
            return standardError().find (text) != std::string::npos;

        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

void ChildProgram::sendSignal (int signalNumber)
{
    // Only a child still counted as running is signalled, so a pid that has already been reaped is
    // not hit.
    if (isRunning())
        ::kill (pid, signalNumber);
}

// Both are read again from their files at each call, so while the child runs they show the output
// written so far.
std::string ChildProgram::standardOutput() const { return readTextFile (outPath); }
std::string ChildProgram::standardError() const  { return readTextFile (errPath); }
