// The sweep's folder made ready, and only a sweep's own files taken away.
#include "folder.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Decides whether an output folder can take a sweep, and clears an earlier sweep out of it when
// told to. prepare_folder drives the rest: it opens and lists the folder, reads the marker back
// through parse_marker, and then either removes what the marker accounts for or compares its runs
// with the ones asked for. The marker is the link between sweeps: marker_text writes it and
// parse_marker must accept the same layout. The check functions only look and name the first entry
// they refuse, so they have to run before any removal.
constexpr std::string_view marker_heading = "quelmarin-sweep 2";

// A marker as it was written: its runs with their states. An earlier
// sweep's marker holds the names of its runs alone, a line each.
struct recorded_sweep {
  bool versioned = false;
  std::vector<sweep_run> runs;
  // Parallel to runs when versioned is true, and empty otherwise, so it can be indexed only after
  // versioned has been tested.
  std::vector<std::string> states;
};

// The views point into text, which must outlive them. A final line end adds no empty line:
// "a\nb\n" gives two lines, while "a\n\nb" gives three, the middle one empty.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A marker an editor saved with CR LF reads as the sweep wrote it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  return out;
}

// The marker read back; false naming the first line whose run is not a
// folder this sweep's plan could make. The marker is data: a name in it is
// never a path.
bool parse_marker(std::string_view text, recorded_sweep& s, std::string& err) {
  std::vector<std::string_view> lines = lines_of(text);
  s.versioned = !lines.empty() && lines[0] == marker_heading;
  for (std::size_t i = s.versioned ? 1 : 0; i < lines.size(); ++i) {
    if (!s.versioned) {
      s.runs.push_back({"", "", std::string(lines[i])});
    } else {
      // The fields stand as state, name, albedo, distance, while sweep_run is filled as albedo,
      // distance, name; hence the order f[2], f[3], f[1] below.
      std::string_view f[4];
      std::string_view rest = lines[i];
      std::size_t n = 0;
      for (; n < 4; ++n) {
        std::size_t tab = rest.find('\t');
        f[n] = rest.substr(0, tab);
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
      }
      // n is the number of tabs found, up to 4, so only a line of exactly four fields leaves it at
      // 3. Another line is passed over and its run goes unrecorded: --resume then finds a
      // different list of runs, and --force refuses that run's folder as not made by a sweep.
      if (n != 3) continue;
      s.states.emplace_back(f[0]);
      s.runs.push_back({std::string(f[2]), std::string(f[3]), std::string(f[1])});
    }
    std::string why;
    // Names are checked in both layouts, since prepare_folder later hands them to
    // remove_run_folder.
    if (!check_name(s.runs.back().name, why)) {
      err = "line " + std::to_string(i + 1) + ": not a run of a sweep's: " + why +
            "; nothing was removed";
      return false;
    }
  }
  return true;
}

bool is_table(const std::string& name) {
  return std::any_of(std::begin(table_names), std::end(table_names),
                     [&](const char* n) { return name == n; });
}

// A table, or a file of OUT's own on its way to its name (a sweep that
// ended before renaming it leaves it).
bool is_own_file(const std::string& name) {
  if (is_table(name) || name == temporary_name(marker_name)) return true;
  return std::any_of(std::begin(table_names), std::end(table_names),
                     [&](const char* n) { return name == temporary_name(n); });
}

bool is_run_file(const std::string& name) {
  return std::any_of(std::begin(run_file_names), std::end(run_file_names),
                     [&](const char* n) { return name == n; });
}

// The text promises that nothing was removed, so it fits only before the first removal;
// prepare_folder makes its checks in that order.
std::string not_made(const std::string& name) {
  return name +
         ": not made by a sweep; nothing was removed (move it away, or choose another "
         "folder with -o)";
}

// OUT's own files and the recorded runs' folders, and nothing else.
bool check_earlier(const sweep_folder& out, const recorded_sweep& earlier, std::string& err) {
  std::vector<std::string> names;
  for (const sweep_run& r : earlier.runs) names.push_back(r.name);
  // Sorted for the binary_search below.
  std::sort(names.begin(), names.end());
  std::vector<folder_entry> entries;
  if (!out.list("", entries, err)) {
    err = out.path() + ": " + err;
    return false;
  }
  for (const folder_entry& e : entries) {
    if (e.name == marker_name) continue;
    // Name and kind must both fit: a folder or a link called runs.csv falls through to the
    // refusal.
    if (is_own_file(e.name) && e.kind == entry_kind::file) continue;
    if (std::binary_search(names.begin(), names.end(), e.name) && e.kind == entry_kind::folder) {
      if (!check_run_folder(out, e.name, err)) return false;
      continue;
    }
    err = not_made(out.path() + "/" + e.name);
    return false;
  }
  return true;
}

// The tables about to be replaced are files of their own, not links or
// folders in their place.
bool check_tables(const sweep_folder& out, std::string& err) {
  for (const char* t : table_names) {
    entry_kind k = out.kind(t);
    if (k != entry_kind::none && k != entry_kind::file) {
      err = not_made(out.path() + "/" + t);
      return false;
    }
  }
  return true;
}

}  // namespace

fs::path path_of(std::string_view name) {
  // fs::path takes char8_t text as UTF-8, whatever the system's narrow encoding.
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string name_of(const fs::path& path) {
  std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

// states needs an entry for each run, as it is indexed alongside runs. A tab or a line end inside
// a field would change the field count that parse_marker relies on.
std::string marker_text(const std::vector<sweep_run>& runs,
                        const std::vector<std::string>& states) {
  std::string text = std::string(marker_heading) + "\n";
  for (std::size_t i = 0; i < runs.size(); ++i)
    text +=
        states[i] + "\t" + runs[i].name + "\t" + runs[i].albedo + "\t" + runs[i].distance + "\n";
  return text;
}

bool check_run_folder(const sweep_folder& out, const std::string& name, std::string& err) {
  const std::string folder = out.path() + "/" + name;
  if (out.kind(name) != entry_kind::folder) {
    err = not_made(folder);
    return false;
  }
  std::vector<folder_entry> entries;
  if (!out.list(name, entries, err)) {
    err = folder + ": " + err;
    return false;
  }
  // An empty folder passes, as a run may have stopped before writing a file.
  for (const folder_entry& e : entries) {
    if (is_run_file(e.name) && e.kind == entry_kind::file) continue;
    err = not_made(folder + "/" + e.name);
    return false;
  }
  return true;
}

bool remove_run_folder(const sweep_folder& out, const std::string& name, std::string& err) {
  if (out.remove_run_folder(name, err)) return true;
  err = out.path() + "/" + name + ": " + err;
  return false;
}

prepared_folder prepare_folder(const std::string& out, folder_mode mode,
                               const std::vector<sweep_run>& runs, sweep_folder& folder,
                               const std::function<void(const std::string&)>& complain) {
  prepared_folder p;
  // Says the reason once and returns a copy of p. Status 1 goes with an operation that failed or a
  // folder in use, 2 with a folder whose contents or kind rule it out.
  auto refuse = [&](int status, const std::string& why) {
    complain(why);
    p.status = status;
    return p;
  };
  std::string err;
  switch (folder.open(out, err)) {
    case sweep_folder::opened::ok: break;
    case sweep_folder::opened::busy: return refuse(1, out + ": another sweep is running in it");
    case sweep_folder::opened::not_folder: return refuse(2, out + ": not a folder");
    case sweep_folder::opened::failed: return refuse(1, out + ": " + err);
  }
  const std::string mark = out + "/" + marker_name;
  std::vector<folder_entry> entries;
  if (!folder.list("", entries, err)) return refuse(1, out + ": " + err);
  const bool earlier = folder.kind(marker_name) != entry_kind::none;
  // An empty folder without a marker passes here, and --force then treats it like a fresh one.
  if (!earlier && !entries.empty())
    return refuse(2, out + ": holds files of no sweep; choose another folder with -o");
  if (earlier && mode == folder_mode::fresh)
    return refuse(2, out +
                         ": holds an earlier sweep; --resume completes it, --force replaces it, or "
                         "choose another folder with -o");
  if (!earlier && mode == folder_mode::resume) return refuse(2, out + ": holds no sweep to resume");

  std::vector<std::string> states(runs.size(), state_not_run);
  if (earlier) {
    std::string text;
    switch (folder.read_marker(text, err)) {
      case sweep_folder::marker_state::ok: break;
      case sweep_folder::marker_state::foreign: return refuse(2, mark + ": " + err);
      case sweep_folder::marker_state::failed: return refuse(1, mark + ": " + err);
    }
    recorded_sweep e;
    if (!parse_marker(text, e, err)) return refuse(2, mark + ": " + err);
    if (!check_tables(folder, err)) return refuse(2, err);
    if (mode == folder_mode::force) {
      // Everything checked before anything is removed.
      if (!check_earlier(folder, e, err)) return refuse(2, err);
      // A recorded run may have no folder, because it never started or an interrupted --force
      // already removed it. The old marker stays in place until the new one replaces it, so
      // --force can be repeated after a failure here.
      for (const sweep_run& r : e.runs)
        if (folder.kind(r.name) != entry_kind::none && !remove_run_folder(folder, r.name, err))
          return refuse(1, err);
      auto not_removed = [&](const std::string& f) {
        return refuse(1, out + "/" + f + ": " + err);
      };
      for (const char* t : table_names)
        for (const std::string& f : {std::string(t), temporary_name(t)})
          if (!folder.remove_file(f, err)) return not_removed(f);
    } else {
      if (!e.versioned)
        return refuse(2, out +
                             ": holds a sweep of an older quelmarin-sweep, which cannot be "
                             "resumed; --force replaces it");
      // Length of the common start of both lists. If run 2 differs, differ is 1 and the message
      // names run 2; with 3 runs recorded and the same 3 plus 2 more asked for, differ stops at 3
      // and the message gives the counts, 3 and 5.
      std::size_t differ = 0;
      while (differ < runs.size() && differ < e.runs.size() &&
             runs[differ].name == e.runs[differ].name &&
             runs[differ].albedo == e.runs[differ].albedo &&
             runs[differ].distance == e.runs[differ].distance)
        ++differ;
      if (differ != runs.size() || differ != e.runs.size()) {
        std::string which = differ < runs.size() && differ < e.runs.size()
                                ? "its run " + std::to_string(differ + 1) + " is " +
                                      in_quotes(e.runs[differ].name) + " (" +
                                      e.runs[differ].albedo + " " + e.runs[differ].distance +
                                      "), here " + in_quotes(runs[differ].name) + " (" +
                                      runs[differ].albedo + " " + runs[differ].distance + ")"
                                : "it has " + std::to_string(e.runs.size()) + " runs, here " +
                                      std::to_string(runs.size());
        return refuse(2, out + ": holds a sweep of other runs (" + which +
                             "); --resume takes the same runs as it, --force replaces it");
      }
      // The lists are now known to be equal, so i indexes runs, e.runs and e.states alike. A run
      // without a folder enters neither list, whatever its recorded state.
      for (std::size_t i = 0; i < runs.size(); ++i) {
        entry_kind k = folder.kind(runs[i].name);
        if (k == entry_kind::none) continue;
        if (k != entry_kind::folder) return refuse(2, not_made(out + "/" + runs[i].name));
        (e.states[i] == state_failed ? p.failed : p.to_check).push_back(i);
      }
      // Resuming leaves the marker as it was, with its recorded states; only the fresh and force
      // paths reach the replacement below.
      return p;
    }
  }
  // Written last, once the old runs and tables are gone, with every run marked as not run.
  if (!folder.replace(marker_name, marker_text(runs, states), err))
    return refuse(1, mark + ": " + err);
  return p;
}
