// The catalogue of bodies and the ladder of temperatures: the rungs against
// values worked by hand, the programs' own catalogue read with every value
// sourced, its fast rotators against the sources' black-body temperatures,
// a teacher's catalogue refused at its bad line, and bodies found by name
// or by the pair a file was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "analysis.h"
#include "catalogue.h"
#include "labels.h"
#include "ladder.h"
#include "plot_tables.h"

namespace {

// The rungs from a fast rotator's temperature, against values worked by
// hand from T = [S(1 − A)/(4σ)]^¼ and its ratios.
TEST(PlotLadder, RungsAsWorkedByHand) {
  // The Moon at A = 0.11, 1 AU: the model's 270.8 K fast rotator, and the
  // subsolar point √2 times it, 382.9 K to four digits.
  model_temperatures moon = temperatures_of(0.11, 1);
  ladder l = ladder_of(moon.t_fast, moon.t_slow, {});
  EXPECT_EQ(temperature_text(l.fast), "270.8");
  EXPECT_EQ(temperature_text(l.subsolar), "382.9");
  EXPECT_DOUBLE_EQ(l.subsolar, std::sqrt(2.0) * l.fast);
  // The standard thermal model, eta 0.756 and epsilon 0.9: (4/0.6804)^¼.
  EXPECT_NEAR(l.stm_factor, 1.5571, 5e-5);
  EXPECT_EQ(fixed_text(l.stm_factor, 3), "1.557");
  EXPECT_NEAR(l.stm, 270.77 * 1.5571, 0.05);
  // Greenhouse layers: (N + 1)^¼ = 1, 1.1892, 1.3161.
  const double by_layers[] = {1, 1.189207, 1.316074};
  for (int n = 0; n <= 2; ++n) {
    ladder_settings s;
    s.layers = n;
    EXPECT_NEAR(ladder_of(moon.t_fast, moon.t_slow, s).greenhouse / moon.t_fast, by_layers[n], 1e-6)
        << n << " layers";
  }
  // Other eta and epsilon: eta 1, epsilon 1 gives the plain subsolar √2.
  ladder_settings unit;
  unit.eta = 1;
  unit.emissivity = 1;
  EXPECT_NEAR(ladder_of(moon.t_fast, moon.t_slow, unit).stm, l.subsolar, 1e-9);
}

TEST(PlotCatalogue, TheProgramsOwnReadsWithEveryValueSourced) {
  catalogue c;
  catalogue_error err;
  ASSERT_TRUE(read_catalogue(builtin_catalogue_text(), c, err)) << err.line << ": " << err.what;
  std::set<std::string> keys;
  for (const body& b : c.bodies) keys.insert(b.key);
  EXPECT_EQ(keys,
            (std::set<std::string>{"mercurio", "venus", "tierra", "luna", "marte", "ceres",
                                   "júpiter", "saturno", "titán", "urano", "neptuno", "plutón"}));
  for (const source& s : c.sources) {
    EXPECT_FALSE(s.citation.empty()) << s.id;
    EXPECT_FALSE(s.date.empty()) << s.id << " has no date";
  }
  for (const body& b : c.bodies) {
    SCOPED_TRACE(b.key);
    EXPECT_FALSE(b.observed.empty());
    EXPECT_FALSE(b.reason.empty());
    for (const sourced_value* v : {&b.albedos.front(), &b.distance, &b.perihelion, &b.aphelion})
      EXPECT_NE(c.find_source(v->source), nullptr) << v->text;
    EXPECT_LT(b.perihelion.value, b.distance.value);
    EXPECT_GT(b.aphelion.value, b.distance.value);
  }
}

// Each body's fast rotator at its catalogue albedo and semi-major axis,
// through the model's constants, within 1 K of the black-body temperature
// its source prints: the Earth's 254.0 K among them.
TEST(PlotCatalogue, FastRotatorsMatchTheirSourcesBlackBody) {
  std::size_t checked = 0;
  for (const body& b : builtin_catalogue().bodies) {
    if (!b.has_black_body) continue;
    SCOPED_TRACE(b.key);
    double t = temperatures_of(b.albedos.front().value, b.distance.value).t_fast;
    EXPECT_NEAR(t, b.black_body.value, 1.0);
    ++checked;
  }
  EXPECT_EQ(checked, 11u);  // all but Ceres, whose sources give none
  std::string err;
  const body* earth = find_body(builtin_catalogue(), "tierra", nullptr, err);
  ASSERT_NE(earth, nullptr);
  EXPECT_EQ(earth->black_body.text, "254.0");
}

TEST(PlotCatalogue, ATeachersBadLineIsRefusedNamingIt) {
  const std::string good =
      "# mi catálogo\n"
      "fuente;yo;mis notas;2027-01-01\n"
      "cuerpo;tierra;Tierra;0.3 [yo];1 [yo];0.98 [yo];1.02 [yo];;288 media [yo];invernadero\n";
  catalogue c;
  catalogue_error err;
  ASSERT_TRUE(read_catalogue(good, c, err)) << err.what;
  ASSERT_EQ(c.bodies.size(), 1u);
  EXPECT_FALSE(c.bodies[0].has_black_body);
  struct {
    std::string line;
    const char* what;
  } bad[] = {
      {"planeta;x", "a line is a source (fuente;...) or a body (cuerpo;...), or a comment (#)"},
      {"cuerpo;marte;Marte;0.25 [yo];1.52 [yo]",
       "a body is cuerpo;KEY;NAME;ALBEDOS;A;PERIHELION;APHELION;T_BLACK_BODY;OBSERVED;REASON, "
       "found 5 fields"},
      {"cuerpo;marte;Marte;1.25 [yo];1.52 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "albedo 1.25 is not between 0 and 1"},
      {"cuerpo;marte;Marte;0.25;1.52 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "albedo '0.25' has no source: VALUE [ID]"},
      {"cuerpo;marte;Marte;0.25 [yo];0 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "semi-major axis 0 is not above 0"},
      {"cuerpo;marte;Marte;0,25 [yo];1.52 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "albedo '0,25 [yo]' is not VALUE [ID]"},
      {"cuerpo;marte;Marte;0.25 [otro];1.52 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "source 'otro' is not in the catalogue"},
      {"cuerpo;marte;Marte;0.25 [yo];1.52 [yo];1.38 [yo];1.67 [yo];;210 [yo];x",
       "observed temperature '210 [yo]' says no kind of temperature: VALUE KIND [ID]"},
      {"cuerpo;Tierra;La Tierra;0.3 [yo];1 [yo];0.98 [yo];1.02 [yo];;288 media [yo];x",
       "body 'Tierra' twice, on lines 3 and 4"},
      // A name finds one body: a key or name as another's key or name, as
      // the lookup compares them (case, accents, letters composed or not).
      {"cuerpo;Tie\xCC\x81rra;La Tierra;0.3 [yo];1 [yo];0.98 [yo];1.02 [yo];;288 media [yo];x",
       "body 'Tiérra' twice, on lines 3 and 4"},
      {"cuerpo;marte;TIERRA;0.25 [yo];1.52 [yo];1.38 [yo];1.67 [yo];;210 media [yo];x",
       "name 'TIERRA' twice, on lines 3 and 4 (a name finds one body)"},
      {"cuerpo;terra;Tiérra;0.3 [yo];1 [yo];0.98 [yo];1.02 [yo];;288 media [yo];x",
       "name 'Tiérra' twice, on lines 3 and 4 (a name finds one body)"},
      {"fuente;yo;otra vez;2027", "source 'yo' twice"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(read_catalogue(good + b.line + "\n", c, err));
    EXPECT_EQ(err.line, 4u);
    EXPECT_EQ(err.what, b.what);
  }
  EXPECT_FALSE(read_catalogue("# nada\n", c, err));
  EXPECT_EQ(err.what, "the catalogue holds no body");
  // Far apart, and a key that is another body's display name: both lines.
  std::string venus =
      "cuerpo;venus;Venus;0.77 [yo];0.72 [yo];0.71 [yo];0.73 [yo];;737 media [yo];x\n";
  EXPECT_FALSE(read_catalogue(good + venus + "# otra\n\n" +
                                  "cuerpo;lucero;venus;0.7 [yo];0.72 [yo];0.71 [yo];0.73 [yo];;"
                                  "700 media [yo];x\n",
                              c, err));
  EXPECT_EQ(err.line, 7u);
  EXPECT_EQ(err.what, "name 'venus' twice, on lines 4 and 7 (a name finds one body)");
}

TEST(PlotCatalogue, BodiesFoundByNameWithoutCaseOrAccents) {
  const catalogue& c = builtin_catalogue();
  std::string err;
  // Composed (U+00FA) or as macOS pastes it (u, then U+0301), in any case.
  struct {
    const char* name;
    const char* key;
  } names[] = {{"júpiter", "júpiter"},         {"Jupiter", "júpiter"},
               {"JÚPITER", "júpiter"},         {" jupiter ", "júpiter"},
               {"ju\xCC\x81piter", "júpiter"}, {"JU\xCC\x81PITER", "júpiter"},
               {"pluto\xCC\x81n", "plutón"},   {"PLUTO\xCC\x81N:2", "plutón"},
               {"Tita\xCC\x81n", "titán"},     {"TITA\xCC\x81N", "titán"}};
  for (const auto& n : names) {
    const body* b = find_body(c, n.name, nullptr, err);
    ASSERT_NE(b, nullptr) << n.name << ": " << err;
    EXPECT_EQ(b->key, n.key);
  }
  // A teacher's catalogue typed with decomposed letters keeps them composed.
  catalogue own;
  catalogue_error bad;
  ASSERT_TRUE(
      read_catalogue("fuente;yo;notas;2027\ncuerpo;nin\xCC\x83"
                     "a;N\xCC\x83"
                     "a\xCC\x81;0.2 [yo];2 [yo];1.9 [yo];2.1 [yo];;150 media [yo];x\n",
                     own, bad))
      << bad.what;
  EXPECT_EQ(own.bodies[0].key, "niña");
  EXPECT_EQ(own.bodies[0].name, "Ñá");
  EXPECT_EQ(find_body(own, "NIÑA", nullptr, err), &own.bodies[0]) << err;
  std::size_t albedo = 9;
  const body* earth = find_body(c, "tierra:2", &albedo, err);
  ASSERT_NE(earth, nullptr) << err;
  EXPECT_EQ(albedo, 1u);
  EXPECT_EQ(earth->albedos[albedo].text, "0.294");
  EXPECT_EQ(find_body(c, "tierra:3", nullptr, err), nullptr);
  EXPECT_EQ(err, "'tierra:3': Tierra has 2 albedos");
  EXPECT_EQ(find_body(c, "vulcano", nullptr, err), nullptr);
  EXPECT_EQ(err,
            "no body 'vulcano' in the catalogue; it knows mercurio, venus, tierra, luna, marte, "
            "ceres, júpiter, saturno, titán, urano, neptuno, plutón");
}

// A file is the body whose albedo and distance it reads back as, to the
// catalogue's digits: the Moon, not the Earth at the same distance; the
// Earth at its aphelion; no body for a pair of none.
TEST(PlotCatalogue, AFileIsTheBodyOfItsPair) {
  const catalogue& c = builtin_catalogue();
  struct {
    double albedo, distance;
    const char* key;
    const char* orbit;
  } cases[] = {{0.11, 1, "luna", "semieje mayor"},
               {0.306, 1.0167, "tierra", "afelio"},
               {0.294, 1, "tierra", "semieje mayor"},
               {0.3, 1.5, nullptr, ""}};
  for (const auto& k : cases) {
    spectrum_table t = written_table(k.albedo, k.distance);
    body_match m = match_body(c, summarize(t));
    if (!k.key) {
      EXPECT_EQ(m.b, nullptr);
      continue;
    }
    ASSERT_NE(m.b, nullptr) << k.key;
    EXPECT_EQ(m.b->key, k.key);
    EXPECT_STREQ(m.orbit, k.orbit);
  }
  // The Moon's ladder and its observations, as the summary gives them.
  spectrum_table moon = written_table(0.11, 1);
  std::string text = format_ladder(moon, match_body(c, summarize(moon)), c, {});
  for (const char* line :
       {"Luna: escalera de temperaturas (albedo 0.11 [nasa-luna",
        "  punto subsolar, el Sol en el cenit y lo absorbido, 1 − A, reemitido allí mismo: √2 × "
        "rápido: 382.9 K\n",
        "  385 K, máxima al mediodía en el ecuador [hayne2017, 2017]: 114.2 K más que el rotador "
        "rápido; la más cercana, punto subsolar (382.9 K)\n",
        "por qué difieren: Un día lento"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

// A body named for a file that is not its run: its heading, but a warning
// that the rungs are the file's; none for the body's own file.
TEST(PlotCatalogue, ANamedBodyOnAnotherFileIsSaidSo) {
  const catalogue& c = builtin_catalogue();
  std::string err;
  struct {
    const char* name;
    double albedo, distance;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"luna", 0.11, 1, nullptr},
      {"luna", 0.3, 1.5,
       "  aviso: el archivo es de albedo 0.3, distancia 1.5 UA, no la corrida de Luna con estos "
       "valores; los peldaños salen de las temperaturas del archivo\n"},
      {"luna:2", 0.11, 1,
       "  aviso: el archivo es de albedo 0.11, distancia 1 UA, no la corrida de Luna"},
      {"tierra", 0.306, 0.9833, nullptr},  // its perihelion
  };
  for (const auto& k : cases) {
    std::size_t albedo = 0;
    const body* b = find_body(c, k.name, &albedo, err);
    ASSERT_NE(b, nullptr) << k.name;
    spectrum_table t = written_table(k.albedo, k.distance);
    std::string text = format_ladder(t, named_body(*b, albedo, summarize(t)), c, {});
    if (k.warning)
      EXPECT_NE(text.find(k.warning), std::string::npos) << k.name << "\nin:\n" << text;
    else
      EXPECT_EQ(text.find("aviso:"), std::string::npos) << k.name << "\nin:\n" << text;
  }
}

// The day side and one greenhouse layer are one temperature, fast × 2^¼:
// an observation nearest them is nearest the day side, whatever the last
// bit of each.
TEST(PlotCatalogue, EqualRungsGoToTheFirst) {
  const catalogue& c = builtin_catalogue();
  for (auto [albedo, distance] : {std::pair{0.250, 1.5238}, {0.343, 5.2038}, {0.306, 1.0}}) {
    spectrum_table t = written_table(albedo, distance);
    std::string text = format_ladder(t, match_body(c, summarize(t)), c, {});
    EXPECT_EQ(text.find("la más cercana, superficie bajo 1 capa"), std::string::npos) << text;
  }
}

}  // namespace
