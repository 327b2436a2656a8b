#include "veltfmt/unified_diff.h"

#include <algorithm>

#include "veltfmt/messages.h"

namespace velt {
namespace {

/// One step from `before` to `after`: a line kept, removed or added.
struct Step {
  enum Kind { keep, remove, add } kind;
  std::size_t old_line;  ///< 0-based; for `add`, the number of old lines before it
  std::size_t new_line;  ///< 0-based; for `remove`, the number of new lines before it
};

bool is_alignment(std::span<const std::size_t> origin, std::size_t new_count,
                  std::size_t old_count) {
  if (origin.size() != new_count) return false;
  std::size_t last = 0;
  for (const std::size_t line : origin) {
    if (line == 0) continue;
    if (line <= last || line > old_count) return false;
    last = line;
  }
  return true;
}

/// The edits an alignment of the new lines to the old ones stands for; where `origin` is none,
/// every line is changed.
std::vector<LineEdit> edits_of(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines,
                               std::span<const std::size_t> origin) {
  std::vector<LineEdit> edits;
  if (!is_alignment(origin, new_lines.size(), old_lines.size())) {
    std::string all;
    for (const std::string_view line : new_lines) all += line;
    edits.push_back(LineEdit{1, old_lines.size(), std::move(all)});
    return edits;
  }
  std::size_t next = 1;  // the first old line not accounted for
  for (std::size_t at = 0; at < new_lines.size(); ++at) {
    const std::size_t from = origin[at];
    if (from == 0) {
      edits.push_back(LineEdit{next, 0, std::string(new_lines[at])});
      continue;
    }
    if (from > next) edits.push_back(LineEdit{next, from - next, {}});
    if (old_lines[from - 1] != new_lines[at]) {
      edits.push_back(LineEdit{from, 1, std::string(new_lines[at])});
    }
    next = from + 1;
  }
  if (next <= old_lines.size()) edits.push_back(LineEdit{next, old_lines.size() + 1 - next, {}});
  return edits;
}

/// The steps that `edits` make, in line order: each run of edits with no line kept between them
/// shows its removals before its additions, as diff shows them.
std::vector<Step> steps_of(std::size_t old_count, std::size_t new_count,
                           std::span<const LineEdit> edits) {
  std::vector<Step> steps;
  std::size_t old_at = 0;  // old lines taken
  std::size_t new_at = 0;  // new lines taken
  for (std::size_t i = 0; i < edits.size();) {
    for (; old_at + 1 < edits[i].first; ++old_at, ++new_at) {
      steps.push_back({Step::keep, old_at, new_at});
    }
    std::size_t end = i + 1;
    std::size_t run_old_end = edits[i].first - 1 + edits[i].count;
    while (end < edits.size() && edits[end].first - 1 == run_old_end) {
      run_old_end += edits[end].count;
      ++end;
    }
    const std::size_t run_old = old_at;
    const std::size_t run_new = new_at;
    for (; old_at < run_old_end; ++old_at) steps.push_back({Step::remove, old_at, run_new});
    for (; i < end; ++i) {
      for (std::size_t added = split_lines(edits[i].lines).size(); added > 0; --added) {
        steps.push_back({Step::add, run_old, new_at++});
      }
    }
  }
  for (; old_at < old_count && new_at < new_count; ++old_at, ++new_at) {
    steps.push_back({Step::keep, old_at, new_at});
  }
  return steps;
}

/// "START,COUNT" as diff writes a range: COUNT left out when it is 1, and for an empty range
/// START is the line before it.
std::string range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

void append_line(std::string& diff, char mark, std::string_view line) {
  diff += mark;
  diff += line;
  if (!line.ends_with('\n')) diff += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after,
                         std::span<const std::size_t> origin, std::size_t context) {
  if (before == after) return {};
  const std::vector<LineEdit> edits = edits_of(split_lines(before), split_lines(after), origin);
  return unified_diff_of_edits(name, before, after, edits, context);
}

std::string unified_diff_of_edits(std::string_view name, std::string_view before,
                                  std::string_view after, std::span<const LineEdit> edits,
                                  std::size_t context) {
  if (before == after) return {};
  const std::vector<std::string_view> old_lines = split_lines(before);
  const std::vector<std::string_view> new_lines = split_lines(after);
  const std::vector<Step> steps = steps_of(old_lines.size(), new_lines.size(), edits);
  const std::string header_name = diff_header_name(name);
  std::string diff = "--- " + header_name + "\n+++ " + header_name + "\n";
  std::size_t at = 0;
  while (true) {
    while (at < steps.size() && steps[at].kind == Step::keep) ++at;
    if (at == steps.size()) break;
    // A hunk: from `context` kept lines before the first change to `context` after the last,
    // taking in the changes that lie closer together than twice the context.
    const std::size_t begin = at - std::min(at, context);
    std::size_t end = at;
    while (true) {
      while (end < steps.size() && steps[end].kind != Step::keep) ++end;
      std::size_t kept = end;
      while (kept < steps.size() && steps[kept].kind == Step::keep && kept - end < 2 * context) {
        ++kept;
      }
      if (kept < steps.size() && steps[kept].kind != Step::keep) {
        end = kept;
        continue;
      }
      end = std::min(steps.size(), end + context);
      break;
    }
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (std::size_t i = begin; i < end; ++i) {
      old_count += steps[i].kind != Step::add;
      new_count += steps[i].kind != Step::remove;
    }
    diff += "@@ -" + range(steps[begin].old_line, old_count) + " +" +
            range(steps[begin].new_line, new_count) + " @@\n";
    for (std::size_t i = begin; i < end; ++i) {
      const Step& step = steps[i];
      if (step.kind == Step::keep) append_line(diff, ' ', old_lines[step.old_line]);
      if (step.kind == Step::remove) append_line(diff, '-', old_lines[step.old_line]);
      if (step.kind == Step::add) append_line(diff, '+', new_lines[step.new_line]);
    }
    at = end;
  }
  return diff;
}

}  // namespace velt
