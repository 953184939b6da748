// tarnwell: the recovery engines without a window, for scripts, servers and tests.
#include <QCoreApplication>

#include <cstdio>

#include "cli/command.h"
#include "devices/volume_list.h"
#include "engines/recovery_base.h"
#include "platform/disks.h"
#include "platform/trace.h"

namespace {

void print_writing_notes() {
    std::printf(
        "\nWriting never replaces what is there: a recovered file whose name exists in the target folder\n"
        "gets the next free name (\"name (2).ext\"), and a target folder that holds a disk being read is\n"
        "refused. --id takes ids from 'tarnwell scan' (--id 5 111, or --id 5,111).\n"
        "--force: with scan --save, replace an existing scan file (a disk being read is never replaced);\n"
        "with recover or open --recover-to, write into a folder on the volume being recovered.\n");
}

// Prints each command's usage from the command table, then the options shared by all commands,
// then the notes on writing.
void print_usage() {
    std::printf("Usage:\n");
    for (const auto& command : commands()) std::printf("  %s\n", command.usage);
    std::printf(
        "\nEvery command takes --disks PATH[:PATH...] (disk images or block devices to use in place of\n"
        "the machine's disks; overrides TARNWELL_DISKS), --json, --verbose and --help; tarnwell --version\n"
        "prints the version. The manual page tarnwell(1) describes every command and option.\n"
        "VOL is an index of 'tarnwell volumes' or a volume GUID path; DRIVE an index of 'tarnwell drives',\n"
        "its drive name there, or the disk or image it reads.\n"
        "Exit status: 0 success, 1 failed operation, 2 bad arguments, 130 interrupted.\n");
    print_writing_notes();
}

// A disk given by the user that cannot serve is a usage error; a disk of the machine that
// cannot be opened is named, with what to do, and the run goes on without it.
int check_disks() {
    // With disks the user named, the first problem ends the run with exit 2; otherwise every
    // problem is printed and exit_ok is returned.
    const bool given = platform::disk_list_given();
    for (const auto& problem : platform::disk_list_problems()) {
        if (given) return fail(exit_usage, "cannot use disk '" + problem.path + "': " + problem.reason);
        std::fprintf(stderr, "tarnwell: cannot open %s: %s\n", problem.path.c_str(), problem.reason.c_str());
    }
    return exit_ok;
}

const command_s* find_command(const std::string& name) {
    for (const auto& command : commands())
        if (name == command.name) return &command;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is created before anything else uses Qt, and the device and engine
    // meta types are registered before any command runs.
    QCoreApplication application(argc, argv);
    register_device_meta_types();
    register_engine_meta_types();

    std::string error;
    auto arguments = parse_arguments(argc, argv, error);
    if (!arguments) return fail(exit_usage, error + " (see tarnwell --help)");
    // --version is answered before the command is looked at, so tarnwell --version needs no
    // command.
    if (arguments->flag("--version")) {
        std::printf("tarnwell %s\n", TARNWELL_VERSION);
        return exit_ok;
    }
    // With no command the usage is printed either way; only an explicit --help makes it a success,
    // so a bare tarnwell exits 2.
    if (arguments->command.empty()) {
        print_usage();
        return arguments->flag("--help") ? exit_ok : exit_usage;
    }
    const command_s* command = find_command(arguments->command);
    if (!command) return fail(exit_usage, "unknown command '" + arguments->command + "' (see tarnwell --help)");
    // Per-command --help is handled before check_options, so it prints the usage even when other
    // options are wrong; only scan, recover and open get the writing notes.
    if (arguments->flag("--help")) {
        std::printf("Usage: %s\n", command->usage);
        const std::string name = command->name;
        if (name == "scan" || name == "recover" || name == "open") print_writing_notes();
        return exit_ok;
    }
    if (auto problem = check_options(*arguments, command->options); !problem.empty())
        return fail(exit_usage, problem);

    // --disks must replace the disk list before check_disks reads it; a value that splits into no
    // paths is a usage error.
    if (auto disks = arguments->value("--disks")) {
        const auto paths = platform::split_disk_paths(*disks);
        if (paths.empty()) return fail(exit_usage, "--disks needs at least one path");
        platform::set_disk_paths(paths);
    }
    if (int status = check_disks(); status != exit_ok) return status;
    // Tracing is set one way or the other on every run, right before the command, so only
    // --verbose sends trace output to standard error.
    if (arguments->flag("--verbose"))
        platform::trace_to_stderr();
    else
        platform::trace_off();
    return command->run(*arguments);
}
