// The image's format by its name, and the PNG and PDF renderer of this
// build: with librsvg, the very SVG's picture; without, a refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analysis.h"
#include "plot_tables.h"
#include "render.h"
#include "summary.h"
#include "svg.h"

namespace {

// Checks that the format follows the extension of the name's last part, in upper or lower case,
// with SVG for anything else, and that PNG and PDF bytes have the right frame and size. The two
// picture tests draw one worked example through the table, summary and SVG steps, then look for
// known marks in the bytes. Where renders() says no, the call has to fail with no_renderer and
// those tests end there.
TEST(PlotRender, FormatByTheNamesExtension) {
  struct name_case {
    const char* name;
    image_format format;
  } cases[] = {
      {"espectro.png", image_format::png},
      {"espectro.pdf", image_format::pdf},
      {"ESPECTRO.PNG", image_format::png},
      {"informe.Pdf", image_format::pdf},
      {"run1/espectro.png", image_format::png},
      {"quelmarin.svg", image_format::svg},
      {"espectro", image_format::svg},
      {"espectro.png.svg", image_format::svg},
      {"espectro.svg.pdf", image_format::pdf},
      {"espectro.pngx", image_format::svg},
      {"espectro.", image_format::svg},
      {"png", image_format::svg},
      {".png", image_format::svg},  // a hidden file's name
      {"dir/.pdf", image_format::svg},
      {"salida.png/espectro", image_format::svg},
      {"-", image_format::svg},
      {"/dev/stdout", image_format::svg},
      {"", image_format::svg},
  };
  for (const name_case& c : cases) EXPECT_EQ(format_for(c.name), c.format) << c.name;
}

// The cast keeps a byte of 0x80 or more from turning negative and filling the higher bits: 00 00
// 03 C0 gives 0x3C0, 960. The caller has to make sure that s holds four bytes from at on.
std::uint32_t big_endian(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::string worked_example_svg() {
  spectrum_table t = model_table(0.3, 1.5);
  spectrum_summary s = summarize(t);
  return render_svg(t, s, format_summary(t, s));
}

TEST(PlotRender, PngOfThePictureAtItsSize) {
  std::string png, err;
  bool ok =
      render_image(worked_example_svg(), image_format::png, image_width, image_height, png, err);
  if (!renders(image_format::png)) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, no_renderer);
    return;
  }
  ASSERT_TRUE(ok) << err;
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // An 8-byte signature and a 4-byte length come first, so the type is at 12, the width at 16 and
  // the height at 20.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(png, 16), static_cast<std::uint32_t>(image_width));
  EXPECT_EQ(big_endian(png, 20), static_cast<std::uint32_t>(image_height));
  // The closing chunk is empty: length, type and checksum of 4 bytes each, so its type starts 8
  // from the end.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(PlotRender, PdfOfOnePageAtNinetySixPixelsToTheInch) {
  std::string pdf, err;
  bool ok =
      render_image(worked_example_svg(), image_format::pdf, image_width, image_height, pdf, err);
  if (!renders(image_format::pdf)) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, no_renderer);
    return;
  }
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Points are 72 to the inch: 960 by 720 pixels at 96 to the inch make 720 by 540.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 720 540 ]"), std::string::npos);
  // The space at the end keeps /Type /Pages, the page tree, from matching.
  EXPECT_EQ(pdf.find("/Type /Page "), pdf.rfind("/Type /Page ")) << "more than one page";
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
}

// What librsvg cannot read is an error with its reason, never a picture.
TEST(PlotRender, ABrokenSvgIsAnError) {
  if (!renders(image_format::png)) GTEST_SKIP() << "this build renders no PNG";
  for (const char* svg :
       {"", "<svg", "not xml at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>"}) {
    for (image_format f : {image_format::png, image_format::pdf}) {
      std::string bytes, err;
      EXPECT_FALSE(render_image(svg, f, 100, 100, bytes, err)) << svg;
      EXPECT_FALSE(err.empty()) << svg;
    }
  }
}

}  // namespace
