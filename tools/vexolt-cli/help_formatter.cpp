#include "help_formatter.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// The names of |related| (options of |app|), in the order they were added to |app|.
std::string NamesInOrder(const CLI::App& app, const std::set<CLI::Option*>& related) {
  std::string names;
  for (const CLI::Option* option : app.get_options()) {
    if (std::any_of(related.begin(), related.end(), [option](const CLI::Option* other) { return other == option; })) {
      names += " " + option->get_name();
    }
  }
  return names;
}

}  // namespace

// The text CLI11's own formatter writes after an option's name, the related options apart.
std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  if (!option->get_option_text().empty()) {
    return " " + option->get_option_text();
  }
  std::ostringstream out;
  if (option->get_type_size() != 0) {
    if (!option->get_type_name().empty()) out << " " << get_label(option->get_type_name());
    if (!option->get_default_str().empty()) out << "=" << option->get_default_str();
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) {
      out << " ...";
    } else if (option->get_expected_min() > 1) {
      out << " x " << option->get_expected();
    }
    if (option->get_required()) out << " " << get_label("REQUIRED");
  }
  if (!option->get_envname().empty()) out << " (" << get_label("Env") << ":" << option->get_envname() << ")";
  if (!option->get_needs().empty()) out << " " << get_label("Needs") << ":" << NamesInOrder(app_, option->get_needs());
  if (!option->get_excludes().empty()) {
    out << " " << get_label("Excludes") << ":" << NamesInOrder(app_, option->get_excludes());
  }
  return out.str();
}
