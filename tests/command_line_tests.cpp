// --help and --version, which every program and tool answers: on standard output, exit 0,
// before anything else starts.
#include <gtest/gtest.h>

#include <string>

#include "tests/support.h"

namespace {
struct Answer {
    int exit_code;
    std::string out, err;
};

Answer ask(const std::string& program, const std::string& args, const std::string& env = "") {
    const std::string err = temp_dir() + "/err";
    const CommandRun run = run_command(env + " " + program + " " + args + " 2>" + err);
    return {run.exit_code, run.out, file_contents(err)};
}
} // namespace

TEST(CommandLine, every_program_and_tool_answers_help_and_version) {
    // A setting the program refuses and no display to open: only an answer that starts
    // nothing ends with 0.
    const std::string no_machine = "TAXCALC_SOUND=loud TAXCALC_HOST=window DISPLAY= ";
    struct Case {
        const char* program;
        const char* name;
        std::string env;
    };
    const Case cases[] = {
        {TAXCALC_PROGRAM, "taxcalc", no_machine},
        {TAXCALC_PROGRAM_B, "taxcalcb", no_machine},
        {TAXCALC_BATCH_TOOL, "taxcalc-batch", "TAXCALC_PAPER=folio"},
        {TAXCALC_BATCH_TOOL_B, "taxcalcb-batch", ""},
        {ESCP_RENDER_TOOL, "escp_render", ""},
        {TAXCALC_CUPS_CLIENT, "taxcalc-cups", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer version = ask(c.program, "--version", c.env);
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out, std::string(c.name) + " " + TAXCALC_TEST_VERSION + "\n");
        EXPECT_EQ(version.err, "");
        // --help wins wherever it stands, over the other arguments and over --version after it.
        for (const char* args : {"--help", "--help --version", "x.csv --help", "--paper --help"}) {
            SCOPED_TRACE(args);
            const Answer help = ask(c.program, args, c.env);
            EXPECT_EQ(help.exit_code, 0);
            EXPECT_EQ(help.out.rfind("usage: " + std::string(c.name), 0), 0u) << help.out;
            EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
            EXPECT_EQ(help.out.back(), '\n');
            EXPECT_EQ(help.err, "");
        }
    }
}

TEST(CommandLine, a_standard_output_that_cannot_be_written_fails_the_answer) {
    for (const char* program : {TAXCALC_PROGRAM, TAXCALC_BATCH_TOOL, ESCP_RENDER_TOOL}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(ask(program, "--help >/dev/full").exit_code, 1);
        EXPECT_EQ(ask(program, "--version >/dev/full").exit_code, 1);
    }
}

TEST(CommandLine, other_arguments_keep_their_meaning) {
    // The batch tools and escp_render still refuse what they do not know, on standard error.
    const Answer batch = ask(TAXCALC_BATCH_TOOL, "--helpful");
    EXPECT_EQ(batch.exit_code, 2);
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err.rfind("taxcalc-batch: unknown option --helpful\nusage: ", 0), 0u)
        << batch.err;
    const Answer render = ask(ESCP_RENDER_TOOL, "-h");
    EXPECT_EQ(render.exit_code, 2);
    EXPECT_EQ(render.err, "usage: escp_render IN OUT.pdf|OUT.png [--paper a4|letter]\n");
    // The program takes no arguments and passes over any others, as it always has.
    const Answer program = ask(TAXCALC_PROGRAM, "--verbose", "TAXCALC_HOST=headless");
    EXPECT_EQ(program.exit_code, 124);
    EXPECT_EQ(program.err, "key script ended\n");
}
