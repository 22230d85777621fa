// The renderer of a build with librsvg: the SVG parsed by librsvg and
// drawn by cairo on an image (PNG) or a PDF page, written to memory, so
// that the file is written whole or not at all, as the SVG is.
#include "render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <memory>

namespace {

// cairo's output, appended to a string. A string that cannot grow is a
// write error for cairo: no exception may cross its C frames.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

struct release {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
template <class T>
using owned = std::unique_ptr<T, release>;

// librsvg's reason, the error freed.
std::string reason(GError* e) {
  std::string r = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return r;
}

bool failed(cairo_status_t status, std::string& err) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  err = cairo_status_to_string(status);
  return true;
}

// The whole picture fitted to width x height of the surface's units.
bool draw(RsvgHandle* svg, cairo_surface_t* surface, double width, double height,
          std::string& err) {
  if (failed(cairo_surface_status(surface), err)) return false;
  owned<cairo_t> cr(cairo_create(surface));
  const RsvgRectangle viewport{0, 0, width, height};
  GError* e = nullptr;
  if (!rsvg_handle_render_document(svg, cr.get(), &viewport, &e)) {
    err = reason(e);
    return false;
  }
  return !failed(cairo_status(cr.get()), err);
}

}  // namespace

bool renders(image_format /*f*/) { return true; }

bool render_image(std::string_view svg, image_format f, int width, int height, std::string& bytes,
                  std::string& err) {
  GError* e = nullptr;
  owned<RsvgHandle> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &e));
  if (!handle) {
    err = reason(e);
    return false;
  }
  bytes.clear();
  if (f == image_format::png) {
    owned<cairo_surface_t> image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    return draw(handle.get(), image.get(), width, height, err) &&
           !failed(cairo_surface_write_to_png_stream(image.get(), append, &bytes), err);
  }
  // A PDF page is measured in points, 72 to the inch.
  double page_width = width * 72.0 / 96, page_height = height * 72.0 / 96;
  owned<cairo_surface_t> page(
      cairo_pdf_surface_create_for_stream(append, &bytes, page_width, page_height));
  if (!draw(handle.get(), page.get(), page_width, page_height, err)) return false;
  // The document is complete, and written, once the surface is finished.
  cairo_surface_finish(page.get());
  return !failed(cairo_surface_status(page.get()), err);
}
