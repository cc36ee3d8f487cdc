// A report figure on cairo's surfaces. The figure is laid out in points on
// every surface: a PNG's image surface is scaled to 200 pixels per inch and
// measures text without hinting, so that its layout is the one of the SVG and
// the PDF of the same size. The PNG is encoded by the project's own writer
// (plot/png_writer.h), which marks its resolution; SVG and PDF come from
// cairo's streams. An SVG's text is drawn as glyph outlines, which look the
// same everywhere; each text is also written once more as invisible SVG text
// at the same place, so that the picture can be searched and its text
// selected.
#include "platform/report_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/cairo_library.h"
#include "platform/memory.h"
#include "platform/picture_file.h"
#include "plot/png_writer.h"

namespace vok {

namespace {

// The family that cairo is asked for on every surface; the SVG text layer below writes the same
// family by name, so its invisible text uses the metrics of the glyphs that were drawn.
constexpr char fontFamily[] = "DejaVu Sans";
constexpr double pi = 3.14159265358979323846;

// One drawn text as the SVG text layer needs it: where its baseline starts (x, y) in points, its
// font size, the advance width cairo measured, and whether it was turned a quarter turn to read
// upwards.
struct TextRecord {
    std::string text;
    double x, y, size, width;
    bool upwards;
};

// The ReportCanvas that drawReportFigure draws through into one cairo context. Every drawText is
// also recorded in texts_, so drawOn can hand the texts to the SVG layer. It owns neither the
// library table nor the context: drawOn destroys the context after the canvas is gone.
class CairoCanvas : public ReportCanvas {
  public:
    // rasterPoint: a device pixel in points (0: a vector surface).
    CairoCanvas(const CairoLibrary& cairo, cairo_t* context, double rasterPoint)
        : c_(cairo), cr_(context), rasterPoint_(rasterPoint) {
        // The face is chosen once here; each later call only sets a size on the same context.
        c_.select_font_face(cr_, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        // Hinted metrics would round each advance to whole device pixels. That happens only on the
        // image, so turning hinting off keeps the PNG's measured widths equal to those of the
        // vector surfaces.
        if (rasterPoint_ > 0) {
            cairo_font_options_t* options = c_.font_options_create();
            c_.font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            c_.set_font_options(cr_, options);
            // The context merges the options into its own, so the options object can be destroyed
            // at once.
            c_.font_options_destroy(options);
        }
        // Butt caps end each stroke exactly at its end point, without reaching half a line width
        // beyond it.
        c_.set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        c_.set_line_join(cr_, rasterPoint_ > 0 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_ROUND);
    }

    // The width is the x advance (where a following text would start), not the ink extents. Ascent
    // and descent come from the font as a whole, so every text of one size gets the same height
    // whatever its letters. The size set here stays on the context.
    TextExtent measureText(std::string_view text, double size) override {
        c_.set_font_size(cr_, size);
        cairo_text_extents_t extents;
        cairo_font_extents_t font;
        // cairo takes a zero-ended string, which a string_view need not be.
        c_.text_extents(cr_, std::string(text).c_str(), &extents);
        c_.font_extents(cr_, &font);
        return {extents.x_advance, font.ascent, font.descent};
    }

    // The baseline starts at (x, y). With upwards, the text is rotated by -π/2 about that point in
    // cairo's y-down space, so it reads from bottom to top. save and restore keep the translation,
    // rotation and colour from reaching later drawing.
    void drawText(double x, double y, std::string_view text, double size, bool upwards,
                  const ReportColour& colour) override {
        const std::string zeroEnded(text);
        c_.save(cr_);
        setColour(colour);
        c_.set_font_size(cr_, size);
        c_.translate(cr_, x, y);
        if (upwards) c_.rotate(cr_, -pi / 2);
        c_.move_to(cr_, 0, 0);
        c_.show_text(cr_, zeroEnded.c_str());
        c_.restore(cr_);
        // The record is measured after restore and at the same size, so its width is the unrotated
        // advance, which the SVG layer uses as textLength.
        texts_.push_back({zeroEnded, x, y, size, measureText(zeroEnded, size).width, upwards});
    }

    // A non-finite coordinate breaks the line: the next finite point starts a new sub-path with
    // move_to. Points (0,0), (1,1), (NaN,2), (3,3), (4,4) are stroked as two pieces, with nothing
    // drawn between (1,1) and (3,3).
    void strokeLine(const std::vector<ReportPoint>& points, const LineStyle& style) override {
        const std::vector<ReportPoint> drawn =
            rasterPoint_ > 0 ? simplifyLine(points, 0.1 * rasterPoint_) : points;
        c_.new_path(cr_);
        bool moved = false;
        for (const ReportPoint& p : drawn) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                moved = false;
                continue;
            }
            if (moved)
                c_.line_to(cr_, p.x, p.y);
            else
                c_.move_to(cr_, p.x, p.y);
            moved = true;
        }
        stroke(style);
    }

    // The ends are taken in pairs: ends[0] to ends[1], ends[2] to ends[3], and so on. A last
    // unpaired point is ignored. All segments share one path, so they are stroked once with one
    // dash pattern.
    void strokeSegments(const std::vector<ReportPoint>& ends, const LineStyle& style) override {
        c_.new_path(cr_);
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            c_.move_to(cr_, ends[i].x, ends[i].y);
            c_.line_to(cr_, ends[i + 1].x, ends[i + 1].y);
        }
        stroke(style);
    }

    // The outline is closed back to its first point and filled. An empty outline leaves an empty
    // path, and the fill paints nothing.
    void fillArea(const std::vector<ReportPoint>& outline, const ReportColour& colour) override {
        c_.new_path(cr_);
        for (std::size_t i = 0; i < outline.size(); ++i) {
            if (i == 0)
                c_.move_to(cr_, outline[i].x, outline[i].y);
            else
                c_.line_to(cr_, outline[i].x, outline[i].y);
        }
        c_.close_path(cr_);
        setColour(colour);
        c_.fill(cr_);
    }

    // On a vector surface every marker is a circle sub-path in one path. new_sub_path starts each
    // arc without a line from the previous circle. fill_preserve keeps the path for the edge
    // stroke. The fill is skipped when its alpha is 0.
    void drawMarkers(const std::vector<ReportPoint>& centres, double radius,
                     const ReportColour& fill, const LineStyle& edge) override {
        if (rasterPoint_ > 0) {
            stampMarkers(centres, radius, fill, edge);
            return;
        }
        c_.new_path(cr_);
        for (const ReportPoint& p : centres) {
            c_.new_sub_path(cr_);
            c_.arc(cr_, p.x, p.y, radius, 0, 2 * pi);
        }
        if (fill.alpha > 0) {
            setColour(fill);
            c_.fill_preserve(cr_);
        }
        stroke(edge);
    }

    // The state is saved before clipping, so each clipTo must be matched by exactly one unclip.
    // Its restore removes the clip and any other context state set since then.
    void clipTo(double x, double y, double width, double height) override {
        c_.save(cr_);
        c_.new_path(cr_);
        c_.rectangle(cr_, x, y, width, height);
        c_.clip(cr_);
    }
    void unclip() override { c_.restore(cr_); }

    // The texts drawn so far, in drawing order.
    const std::vector<TextRecord>& texts() const { return texts_; }

  private:
    // On an image, one marker drawn once and stamped at every centre, rounded
    // to whole pixels, each pixel once: thousands of circles in one path
    // would cost the tessellator far more, for the same pixels.
    void stampMarkers(const std::vector<ReportPoint>& centres, double radius,
                      const ReportColour& fill, const LineStyle& edge) {
        // For example, 200/72 ≈ 2.78 pixels per point at 200 pixels per inch.
        const double pixels = 1 / rasterPoint_;  // per point
        // The marker's half size in whole pixels: the outer edge of its stroke, plus one pixel for
        // antialiasing. A radius of 3 points with a 1-point edge gives (3 + 0.5) × 2.78 = 9.72,
        // ceil 10, plus 1 = 11; size is 23.
        const int half = static_cast<int>(std::ceil((radius + edge.width / 2) * pixels)) + 1;
        const int size = 2 * half + 1;
        cairo_surface_t* marker = c_.image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* pen = c_.create(marker);
        c_.new_path(pen);
        // The pen has no transform, so the circle is given in pixels and is centred on the middle
        // of pixel (half, half).
        c_.arc(pen, half + 0.5, half + 0.5, radius * pixels, 0, 2 * pi);
        if (fill.alpha > 0) {
            c_.set_source_rgba(pen, fill.red, fill.green, fill.blue, fill.alpha);
            c_.fill_preserve(pen);
        }
        c_.set_source_rgba(pen, edge.colour.red, edge.colour.green, edge.colour.blue,
                           edge.colour.alpha);
        c_.set_line_width(pen, edge.width * pixels);
        c_.stroke(pen);
        c_.destroy(pen);

        c_.save(cr_);
        // Device pixels, without the points scale, so each stamp lands on whole pixels and the
        // marker is copied without resampling.
        c_.identity_matrix(cr_);
        std::unordered_set<std::uint64_t> stamped;
        for (const ReportPoint& p : centres) {
            // The pixel whose middle lies nearest the centre. For example, 10 points is 27.78
            // pixels; minus 0.5 gives 27.28, which rounds to pixel 27.
            const long x = std::lround(p.x * pixels - 0.5), y = std::lround(p.y * pixels - 0.5);
            // The key holds x in its high 32 bits and y in its low 32. Centres that round to the
            // same pixel are stamped once: a translucent marker stamped twice would darken.
            if (!stamped.insert(static_cast<std::uint64_t>(x) << 32 ^ static_cast<std::uint32_t>(y))
                     .second)
                continue;
            // The source is offset so that the marker's pixel (half, half) lies on pixel (x, y).
            // The rectangle limits each fill to the marker's square.
            c_.set_source_surface(cr_, marker, static_cast<double>(x - half),
                                  static_cast<double>(y - half));
            c_.new_path(cr_);
            c_.rectangle(cr_, static_cast<double>(x - half), static_cast<double>(y - half), size,
                         size);
            c_.fill(cr_);
        }
        // Gives back the points scale and the context's previous source.
        c_.restore(cr_);
        c_.surface_destroy(marker);
    }

    void setColour(const ReportColour& colour) {
        c_.set_source_rgba(cr_, colour.red, colour.green, colour.blue, colour.alpha);
    }
    // An empty dashes vector makes cairo draw a solid line. Offset 0 starts the pattern again at
    // the beginning of every stroke.
    void stroke(const LineStyle& style) {
        setColour(style.colour);
        c_.set_line_width(cr_, style.width);
        c_.set_dash(cr_, style.dashes.data(), static_cast<int>(style.dashes.size()), 0);
        c_.stroke(cr_);
    }

    const CairoLibrary& c_;
    cairo_t* cr_;
    // Above 0 only on an image surface. It picks unhinted metrics, bevel joins, line
    // simplification and stamped markers.
    double rasterPoint_;
    std::vector<TextRecord> texts_;
};

// cairo's write callback for the SVG and PDF streams. It appends each chunk to the std::string
// passed as closure and always reports success.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Escapes the characters that would end the text or a double-quoted attribute. Apostrophes and
// bytes of 0x80 and above are copied unchanged.
std::string escapedXml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The texts as SVG text elements that are not painted, placed and stretched
// over the glyphs, before the end of the document.
bool addTextLayer(std::string& svg, const std::vector<TextRecord>& texts) {
    // The last closing tag. Inserting just before it makes the layer a child of the root, drawn
    // after everything else.
    const std::size_t end = svg.rfind("</svg>");
    if (end == std::string::npos) return false;
    // Neither filled nor stroked: nothing is painted, but viewers can still search and select the
    // text.
    std::string layer =
        "<g id=\"text\" style=\"fill:none;stroke:none\" font-family=\"DejaVu Sans\">\n";
    char number[160];
    for (const TextRecord& t : texts) {
        // textLength with spacingAndGlyphs stretches whatever font the viewer has to the advance
        // cairo measured. The invisible text then covers the drawn glyphs even when the viewer's
        // metrics differ.
        std::snprintf(number, sizeof number,
                      "<text x=\"%.3f\" y=\"%.3f\" font-size=\"%g\" textLength=\"%.3f\" "
                      "lengthAdjust=\"spacingAndGlyphs\"",
                      t.x, t.y, t.size, t.width);
        layer += number;
        if (t.upwards) {
            // Turns about the baseline start, the same quarter turn that drawText made with -π/2.
            std::snprintf(number, sizeof number, " transform=\"rotate(-90 %.3f %.3f)\"", t.x, t.y);
            layer += number;
        }
        layer += ">" + escapedXml(t.text) + "</text>\n";
    }
    layer += "</g>\n";
    svg.insert(end, layer);
    return true;
}

std::string cairoFailure(const CairoLibrary& cairo, cairo_status_t status) {
    return std::string("cannot draw the picture: ") + cairo.status_to_string(status);
}

// Draws on a surface, finishes it and checks that cairo got through.
bool drawOn(const CairoLibrary& cairo, cairo_surface_t* surface, const ReportFigure& figure,
            double width, double height, double rasterPoint, std::vector<TextRecord>* texts,
            std::string& error) {
    // The surface is consumed on every path, including one that cairo created in an error state.
    // An error surface skips drawing, and its status becomes the error line.
    cairo_status_t status = cairo.surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo.create(surface);
        // On an image, the scale makes one unit a point (1/rasterPoint pixels). Vector surfaces
        // are painted white first, since their pages start transparent.
        if (rasterPoint > 0) {
            cairo.scale(cr, 1 / rasterPoint, 1 / rasterPoint);  // an image, white already
        } else {
            cairo.set_source_rgba(cr, 1, 1, 1, 1);
            cairo.paint(cr);
        }
        {
            CairoCanvas canvas(cairo, cr, rasterPoint);
            drawReportFigure(figure, width, height, canvas);
            // The texts are copied while the canvas still exists.
            if (texts != nullptr) *texts = canvas.texts();
        }
        // A drawing error stays in the context's status, so it is read before the context is
        // destroyed.
        status = cairo.status(cr);
        cairo.destroy(cr);
        cairo.surface_flush(surface);
        // Finishing makes cairo write the rest of an SVG or PDF through appendToString.
        // addTextLayer therefore runs only after drawOn. A stream or finish error then shows in
        // the surface status.
        cairo.surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo.surface_status(surface);
    }
    cairo.surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) error = cairoFailure(cairo, status);
    return status == CAIRO_STATUS_SUCCESS;
}

// Releases the malloc'd pixels through unique_ptr.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// The pixels are ours and the surface only wraps them. The figure is laid out in points: width /
// reportPixelsPerPoint by height / reportPixelsPerPoint.
bool drawPng(const CairoLibrary& cairo, const ReportFigure& figure, int width, int height,
             std::string& bytes, std::string& error) {
    // The stride cairo will use for RGB24 (four bytes per pixel, rows aligned as cairo needs). The
    // buffer is stride × height bytes.
    const int stride = cairo.format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // The whole image is written at once: mapped in one request.
    const std::unique_ptr<unsigned char, FreeDeleter> pixels(
        static_cast<unsigned char*>(std::malloc(size)));
    if (pixels == nullptr) {
        error = "not enough memory for a picture of " + std::to_string(width) + "x" +
                std::to_string(height) + " pixels";
        return false;
    }
    mapPagesNow(pixels.get(), size);
    // Every byte 0xFF makes every pixel white. The fourth byte of an RGB24 pixel is unused.
    std::memset(pixels.get(), 0xFF, size);  // white, faster than cairo paints it
    cairo_surface_t* surface = cairo.image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_RGB24,
                                                                   width, height, stride);
    // The surface is finished before the pixels are read; they stay ours.
    if (!drawOn(cairo, surface, figure, width / reportPixelsPerPoint, height / reportPixelsPerPoint,
                1 / reportPixelsPerPoint, nullptr, error))
        return false;
    // Resolution for the PNG header: pixels per inch divided by 0.0254 metres per inch. 200 pixels
    // per inch gives 7874.
    const auto pixelsPerMetre =
        static_cast<std::uint32_t>(std::lround(reportPixelsPerInch / 0.0254));
    const std::vector<std::uint8_t> png =
        encodeRgbPng(pixels.get(), width, height, static_cast<std::size_t>(stride), pixelsPerMetre);
    bytes.assign(png.begin(), png.end());
    return true;
}

}  // namespace

// cairo is loaded on the first call. bytes is cleared first because the SVG and PDF streams append
// to it.
bool drawReportPicture(const ReportFigure& figure, ReportFormat format, double width, double height,
                       const std::string& title, std::string& bytes, std::string& error) {
    const CairoLibrary* cairo = cairoLibrary(error);
    if (cairo == nullptr) return false;
    bytes.clear();
    switch (format) {
        case ReportFormat::Png:
            // Pixel sizes are rounded to whole pixels; 800.4 becomes 800.
            return drawPng(*cairo, figure, static_cast<int>(std::lround(width)),
                           static_cast<int>(std::lround(height)), bytes, error);
        case ReportFormat::Svg: {
            cairo_surface_t* surface =
                cairo->svg_surface_create_for_stream(appendToString, &bytes, width, height);
            // Points as the document unit, so the SVG's width and height read in the points given.
            // An error surface skips this and goes on to drawOn, which reports its status.
            if (cairo->surface_status(surface) == CAIRO_STATUS_SUCCESS)
                cairo->svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
            std::vector<TextRecord> texts;
            if (!drawOn(*cairo, surface, figure, width, height, 0, &texts, error)) return false;
            // False when the finished output has no closing tag to insert before.
            if (!addTextLayer(bytes, texts)) {
                error = "cannot draw the picture: cairo wrote no complete SVG document";
                return false;
            }
            return true;
        }
        case ReportFormat::Pdf: {
            cairo_surface_t* surface =
                cairo->pdf_surface_create_for_stream(appendToString, &bytes, width, height);
            if (cairo->surface_status(surface) == CAIRO_STATUS_SUCCESS) {
                const std::string shownTitle = printableText(title);
                cairo->pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                                shownTitle.c_str());
                // The version macro is joined to the literal at compile time.
                cairo->pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                                "vok " VOK_VERSION);
            }
            return drawOn(*cairo, surface, figure, width, height, 0, nullptr, error);
        }
    }
    // Reached only for a value outside the enum's cases.
    return false;
}

// Nothing is saved unless the drawing succeeded; savePictureBytes then writes the bytes.
bool saveReportPicture(const ReportFigure& figure, ReportFormat format, double width, double height,
                       const std::string& title, const std::string& path, std::string& error) {
    std::string bytes;
    return drawReportPicture(figure, format, width, height, title, bytes, error) &&
           savePictureBytes(bytes, path, error);
}

}  // namespace vok
