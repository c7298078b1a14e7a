#ifndef VEXOLT_CLI_HELP_FORMATTER_H_
#define VEXOLT_CLI_HELP_FORMATTER_H_

#include <CLI/CLI.hpp>
#include <string>

// CLI11's help, with each option's "Needs:" and "Excludes:" names in the order the options were added.
// CLI11 keeps them in sets ordered by the options' addresses, which differ from one run to the next
// within a process (--serve builds the options afresh for every request): the same command line then
// gets the same help text every time.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CLI::App& app) : app_(app) {}

  std::string make_option_opts(const CLI::Option* option) const override;

 private:
  const CLI::App& app_;
};

#endif  // VEXOLT_CLI_HELP_FORMATTER_H_
