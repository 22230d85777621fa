// The sweep's folder made ready, and only a sweep's own files taken away.
#include "folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view marker_heading = "quelmarin-sweep 2";

// A marker as it was written: its runs with their states. An earlier
// sweep's marker holds the names of its runs alone, a line each.
struct recorded_sweep {
  bool versioned = false;
  std::vector<sweep_run> runs;
  std::vector<std::string> states;
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  return out;
}

recorded_sweep parse_marker(std::string_view text) {
  recorded_sweep s;
  std::vector<std::string_view> lines = lines_of(text);
  s.versioned = !lines.empty() && lines[0] == marker_heading;
  for (std::size_t i = s.versioned ? 1 : 0; i < lines.size(); ++i) {
    if (!s.versioned) {
      s.runs.push_back({"", "", std::string(lines[i])});
      continue;
    }
    std::string_view f[4];
    std::string_view rest = lines[i];
    std::size_t n = 0;
    for (; n < 4; ++n) {
      std::size_t tab = rest.find('\t');
      f[n] = rest.substr(0, tab);
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    if (n != 3) continue;
    s.states.emplace_back(f[0]);
    s.runs.push_back({std::string(f[2]), std::string(f[3]), std::string(f[1])});
  }
  return s;
}

bool is_table(const std::string& name) {
  return std::any_of(std::begin(table_names), std::end(table_names),
                     [&](const char* n) { return name == n; });
}

bool is_run_file(const std::string& name) {
  return std::any_of(std::begin(run_file_names), std::end(run_file_names),
                     [&](const char* n) { return name == n; });
}

std::string not_made(const fs::path& p) {
  return name_of(p) +
         ": not made by a sweep; nothing was removed (move it away, or choose another "
         "folder with -o)";
}

// OUT's own files and the recorded runs' folders, and nothing else.
bool check_earlier(const std::string& out, const recorded_sweep& earlier, std::string& err) {
  std::vector<std::string> names;
  for (const sweep_run& r : earlier.runs) names.push_back(r.name);
  std::sort(names.begin(), names.end());
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(path_of(out), ec)) {
    std::string name = name_of(e.path().filename());
    fs::file_status st = fs::symlink_status(e.path(), ec);
    if (name == marker_name) continue;
    if (is_table(name) && fs::is_regular_file(st)) continue;
    if (std::binary_search(names.begin(), names.end(), name) && fs::is_directory(st)) {
      if (!check_run_folder(name_of(e.path()), err)) return false;
      continue;
    }
    err = not_made(e.path());
    return false;
  }
  if (ec) err = out + ": " + ec.message();
  return !ec;
}

// The tables about to be replaced are files of their own, not links that
// would carry the new tables elsewhere.
bool check_tables(const std::string& out, std::string& err) {
  std::error_code ec;
  for (const char* t : table_names) {
    fs::path p = path_of(out) / t;
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      err = not_made(p);
      return false;
    }
  }
  return true;
}

}  // namespace

fs::path path_of(std::string_view name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string name_of(const fs::path& path) {
  std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

std::string marker_text(const std::vector<sweep_run>& runs,
                        const std::vector<std::string>& states) {
  std::string text = std::string(marker_heading) + "\n";
  for (std::size_t i = 0; i < runs.size(); ++i)
    text +=
        states[i] + "\t" + runs[i].name + "\t" + runs[i].albedo + "\t" + runs[i].distance + "\n";
  return text;
}

bool check_run_folder(const std::string& folder, std::string& err) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(path_of(folder), ec)) {
    if (is_run_file(name_of(e.path().filename())) &&
        fs::is_regular_file(fs::symlink_status(e.path(), ec)))
      continue;
    err = not_made(e.path());
    return false;
  }
  if (ec) err = folder + ": " + ec.message();
  return !ec;
}

bool remove_run_folder(const std::string& folder, std::string& err) {
  std::error_code ec;
  for (const char* f : run_file_names) fs::remove(path_of(folder) / f, ec);
  if (!ec) fs::remove(path_of(folder), ec);
  if (ec) err = folder + ": " + ec.message();
  return !ec;
}

prepared_folder prepare_folder(const std::string& out, folder_mode mode,
                               const std::vector<sweep_run>& runs, marker_file& marker,
                               const std::function<void(const std::string&)>& complain) {
  prepared_folder p;
  auto refuse = [&](int status, const std::string& why) {
    complain(why);
    p.status = status;
    return p;
  };
  std::error_code ec;
  fs::create_directory(path_of(out), ec);
  if (ec) return refuse(1, out + ": " + ec.message());
  if (!fs::is_directory(path_of(out), ec)) return refuse(2, out + ": not a folder");
  const std::string mark = out + "/" + marker_name;
  const bool earlier = fs::exists(fs::symlink_status(path_of(mark), ec));
  const bool empty = fs::is_empty(path_of(out), ec);
  if (ec) return refuse(1, out + ": " + ec.message());
  if (!earlier && !empty)
    return refuse(2, out + ": holds files of no sweep; choose another folder with -o");
  if (earlier && mode == folder_mode::fresh)
    return refuse(2, out +
                         ": holds an earlier sweep; --resume completes it, --force replaces it, or "
                         "choose another folder with -o");
  if (!earlier && mode == folder_mode::resume) return refuse(2, out + ": holds no sweep to resume");

  std::string err;
  switch (marker.open(mark, err)) {
    case marker_file::opened::ok: break;
    case marker_file::opened::busy: return refuse(1, out + ": another sweep is running in it");
    case marker_file::opened::foreign: return refuse(2, mark + ": " + err);
    case marker_file::opened::failed: return refuse(1, mark + ": " + err);
  }
  std::vector<std::string> states(runs.size(), state_not_run);
  if (earlier) {
    std::string text;
    if (!marker.read(text, err)) return refuse(1, mark + ": " + err);
    recorded_sweep e = parse_marker(text);
    if (!check_tables(out, err)) return refuse(2, err);
    if (mode == folder_mode::force) {
      // Everything checked before anything is removed.
      if (!check_earlier(out, e, err)) return refuse(2, err);
      for (const sweep_run& r : e.runs) {
        fs::path folder = path_of(out) / path_of(r.name);
        if (fs::exists(fs::symlink_status(folder, ec)) && !remove_run_folder(name_of(folder), err))
          return refuse(1, err);
      }
      for (const char* t : table_names) fs::remove(path_of(out) / t, ec);
    } else {
      if (!e.versioned)
        return refuse(2, out +
                             ": holds a sweep of an older quelmarin-sweep, which cannot be "
                             "resumed; --force replaces it");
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
      for (std::size_t i = 0; i < runs.size(); ++i) {
        fs::path folder = path_of(out) / path_of(runs[i].name);
        fs::file_status st = fs::symlink_status(folder, ec);
        if (!fs::exists(st)) continue;
        if (!fs::is_directory(st)) return refuse(2, not_made(folder));
        (e.states[i] == state_failed ? p.failed : p.to_check).push_back(i);
      }
      return p;
    }
  }
  if (!marker.rewrite(marker_text(runs, states), err)) return refuse(1, mark + ": " + err);
  return p;
}
