/*
 * Holds the table of subcommands that main looks up by name, and the shared helper that reports an
 * error and hands back an exit status. Each entry pairs a name with its usage text, the options
 * check_options accepts for it, and the function that runs it.
 */
#include "cli/command.h"

#include <cstdio>

int run_drives(const arguments_s& arguments);
int run_volumes(const arguments_s& arguments);
int run_scan_command(const arguments_s& arguments);
int run_recover_command(const arguments_s& arguments);
int run_open_command(const arguments_s& arguments);
int run_partitions_command(const arguments_s& arguments);

const std::vector<command_s>& commands() {
    // Built once on the first call and returned by reference, so find_command can keep pointers
    // into it for the rest of the process.
    static const std::vector<command_s> list{
        {"drives", "tarnwell drives [--json]", {}, run_drives},
        {"volumes", "tarnwell volumes [--json]", {}, run_volumes},
        {"scan", "tarnwell scan VOL [--deep] [--save FILE.sav [--force]] [--json]", {"--deep", "--save", "--force"},
         run_scan_command},
        {"recover", "tarnwell recover VOL --to DIR [--deep] [--id N[,N...] ...] [--force]",
         {"--to", "--id", "--force", "--deep"}, run_recover_command},
        {"open", "tarnwell open FILE.sav [--json] [--recover-to DIR [--id N[,N...] ...]] [--force]",
         {"--recover-to", "--id", "--force"}, run_open_command},
        {"partitions",
         "tarnwell partitions DRIVE [--json] [--write --yes [--backup FILE]] [--restore FILE --yes]\n"
         "      --write --yes     puts the partitions found into sector 0; the old entries that still\n"
         "                        describe a partition keep their slots; refused when the table is intact\n"
         "      --backup FILE     where the old sector 0 is saved first (default: sector0-DEVICE-TIME.bin\n"
         "                        in the current folder; an existing file is never overwritten)\n"
         "      --restore FILE    writes a saved sector 0 back (same disk only; with --yes)",
         {"--write", "--yes", "--backup", "--restore"}, run_partitions_command},
    };
    return list;
}

// Writes the message to standard error with the program prefix and returns status unchanged, so
// callers can write return fail(exit_usage, ...).
int fail(int status, const std::string& message) {
    std::fprintf(stderr, "tarnwell: %s\n", message.c_str());
    return status;
}
