// The ladder of temperatures, and a body's observations beside it.
#include "ladder.h"

#include <cmath>
#include <vector>

#include "labels.h"

ladder ladder_of(double t_fast, double t_slow, const ladder_settings& settings) {
  ladder l;
  l.fast = t_fast;
  l.slow = t_slow;
  // The subsolar point absorbs (1 - A) S and re-emits it there: four times
  // the fast rotator's share, T times 4^(1/4).
  l.subsolar = std::sqrt(2.0) * t_fast;
  l.stm_factor = std::pow(4.0 / (settings.eta * settings.emissivity), 0.25);
  l.stm = t_fast * l.stm_factor;
  l.greenhouse = t_fast * std::pow(static_cast<double>(settings.layers) + 1.0, 0.25);
  return l;
}

namespace {

// The catalogue's value without its "~".
std::string plain(const std::string& text) { return text.starts_with("~") ? text.substr(1) : text; }

int decimals_of(const std::string& text) {
  std::string t = plain(text);
  std::size_t point = t.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1);
}

// Is v, rounded to the decimals of text, the value text writes?
bool same_to_digits(double v, const std::string& text) {
  return fixed_text(v, decimals_of(text)) == plain(text);
}

const char* const orbit_names[] = {"semieje mayor", "perihelio", "afelio"};

// How far an observation lies from the fast rotator, in words.
std::string from_fast(double d) {
  std::string by = fixed_text(std::fabs(d), 1) + " K";
  if (by == "0.0 K") return "lo mismo que el rotador rápido";
  return by + (d > 0 ? " más que el rotador rápido" : " menos que el rotador rápido");
}

std::string cited(const catalogue& c, const std::string& id) {
  const source* s = c.find_source(id);
  return "[" + id + (s && !s->date.empty() ? ", " + s->date : "") + "]";
}

}  // namespace

body_match match_body(const catalogue& c, const spectrum_summary& s) {
  body_match m;
  if (s.run.kind != run_kind::found) return m;
  for (const body& b : c.bodies)
    for (std::size_t a = 0; a < b.albedos.size(); ++a) {
      if (!same_to_digits(s.run.albedo, b.albedos[a].text)) continue;
      const sourced_value* orbit[] = {&b.distance, &b.perihelion, &b.aphelion};
      for (int k = 0; k < 3; ++k)
        if (same_to_digits(s.run.distance, orbit[k]->text))
          return {&b, a, orbit[k], orbit_names[k], {}};
    }
  return m;
}

body_match named_body(const body& b, std::size_t albedo, const spectrum_summary& s) {
  const sourced_value* orbit[] = {&b.distance, &b.perihelion, &b.aphelion};
  int nearest = 0;
  if (s.run.kind == run_kind::found)
    for (int k = 1; k < 3; ++k)
      if (std::fabs(orbit[k]->value - s.run.distance) <
          std::fabs(orbit[nearest]->value - s.run.distance))
        nearest = k;
  body_match m{&b, albedo, orbit[nearest], orbit_names[nearest], {}};
  // The rungs come from the file's temperatures: say so when the file is
  // not the body's run, or its heading would pass for the file's figures.
  if (s.run.kind != run_kind::found)
    m.not_its_file = "el archivo no dice su albedo y su distancia";
  else if (!same_to_digits(s.run.albedo, b.albedos[albedo].text) ||
           !same_to_digits(s.run.distance, orbit[nearest]->text))
    m.not_its_file = "el archivo es de albedo " + shortest_text(s.run.albedo, 6) + ", distancia " +
                     shortest_text(s.run.distance, 6) + " UA";
  return m;
}

std::string format_ladder(const spectrum_table& t, const body_match& m, const catalogue& c,
                          const ladder_settings& settings) {
  const body& b = *m.b;
  const sourced_value& a = b.albedos[m.albedo];
  ladder l = ladder_of(t.t_fast, t.t_slow, settings);
  auto k = [](double v) { return temperature_text(v) + " K"; };
  std::string n = std::to_string(settings.layers);
  std::vector<std::pair<std::string, double>> rungs = {
      {"rotador rápido, toda la superficie reparte lo absorbido (del archivo)", l.fast},
      {"lado de día, solo el lado iluminado lo reparte (del archivo)", l.slow},
      {"punto subsolar, el Sol en el cenit y lo absorbido, 1 − A, reemitido allí mismo: √2 × "
       "rápido",
       l.subsolar},
      {"punto subsolar del modelo térmico estándar, η = " + shortest_text(settings.eta, 6) +
           " y ε = " + shortest_text(settings.emissivity, 6) +
           ": rápido × (4/(ηε))^¼ = " + fixed_text(l.stm_factor, 3),
       l.stm},
      {"superficie bajo " + n + (settings.layers == 1 ? " capa" : " capas") +
           " de invernadero, transparente a la luz solar y negra en el infrarrojo: rápido × (" + n +
           " + 1)^¼",
       l.greenhouse}};
  std::string out = b.name + ": escalera de temperaturas (albedo " + a.text + " " +
                    cited(c, a.source) + ", " + m.orbit + " " + m.distance->text + " UA " +
                    cited(c, m.distance->source) + "):\n";
  if (!m.not_its_file.empty())
    out += "  aviso: " + m.not_its_file + ", no la corrida de " + b.name +
           " con estos valores; los peldaños salen de las temperaturas del archivo\n";
  for (const auto& [what, v] : rungs) out += "  " + what + ": " + k(v) + "\n";
  if (b.has_black_body)
    out += "  la fuente da para el rotador rápido " + b.black_body.text + " K " +
           cited(c, b.black_body.source) + "\n";
  if (!b.observed.empty()) {
    out += b.name + ": temperaturas observadas\n";
    for (const observed_temperature& o : b.observed) {
      // Rungs equal but for rounding (the day side and one greenhouse layer
      // are both fast × 2^¼) go to the first of them, not to the last bit.
      std::size_t nearest = 0;
      for (std::size_t r = 1; r < rungs.size(); ++r)
        if (std::fabs(rungs[r].second - o.t.value) <
            std::fabs(rungs[nearest].second - o.t.value) - 1e-9 * std::fabs(o.t.value))
          nearest = r;
      std::string rung = rungs[nearest].first.substr(0, rungs[nearest].first.find_first_of(",:("));
      while (!rung.empty() && rung.back() == ' ') rung.pop_back();
      out += "  " + o.t.text + " K, " + o.kind + " " + cited(c, o.t.source) + ": " +
             from_fast(o.t.value - l.fast) + "; la más cercana, " + rung + " (" +
             k(rungs[nearest].second) + ")\n";
    }
  }
  if (!b.reason.empty()) out += "por qué difieren: " + b.reason + "\n";
  return out;
}
