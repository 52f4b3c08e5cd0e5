// The face a person meets in the demo run: a desktop page of a few projects, the studio's
// story canvas with its prompt and theme switch, and, for the side browser, a small search
// page and a few reference sites whose pictures are drawn here as SVG. Nothing is fetched
// from elsewhere, so the demo works offline from the first click.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "Emulator.h"
#include "Resources.h"

namespace vantu::emulator {

namespace {

// ---- pictures ----------------------------------------------------------------

// A small deterministic generator: one seed always draws the same picture.
class Dice {
public:
    // The seed's bytes are mixed into the state one after another, xor first and then multiply, so
    // both the bytes and their order decide the sequence that follows.
    explicit Dice(const std::string& seed) {
        for (unsigned char c : seed) {
            state_ ^= c;
            state_ *= 16777619u;
        }
        // Shifting and xoring zero yields zero again, so a zero state would make every later throw
        // 0.0. Any other starting value avoids that.
        if (state_ == 0) state_ = 1;
        // The first four throws are discarded, so the first value a picture uses is several steps
        // away from the raw hash of its seed.
        for (int i = 0; i < 4; ++i) next();
    }
    // Advances the state with three shift-and-xor steps, then divides its low 24 bits by 2^24. The
    // result is at least 0 and always below 1, which pick() relies on.
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_ & 0xffffff) / static_cast<double>(0x1000000);
    }
    // Scales one throw linearly, so low can come up but high is the open end. Each call uses
    // exactly one throw.
    double range(double low, double high) { return low + (high - low) * next(); }
    // Truncation turns a throw into an index from 0 to count - 1: with count 6, a throw of 0.99
    // gives 5.94 and so 5. The count must be above zero, because it is also the divisor of the
    // remainder.
    int pick(int count) { return static_cast<int>(next() * count) % count; }

private:
    // The fixed 32-bit unsigned type matters: the multiplication and the left shift drop their
    // overflow in a defined way, so a seed leads to the same states on every platform.
    std::uint32_t state_ = 2166136261u;
};

// Colours by role, so that one drawing routine works with any set. They are plain pointers to
// literals and go into SVG attributes as they are.
struct Palette {
    const char* deep;
    const char* mid;
    const char* warm;
    const char* light;
    const char* dark;
};

// picture() and boxes() choose from this table with a literal pick(6). A seventh entry would never
// be drawn until those calls change, and removing one would let them read past the end.
constexpr Palette palettes[] = {
    {"#1b2a4a", "#3d4f7c", "#f28f6b", "#ffd6a5", "#0d1526"},  // dusk
    {"#0f3b4c", "#2f7f8a", "#9fd3c7", "#f4f1de", "#08212b"},  // fjord
    {"#2b0f1e", "#7a1f3d", "#e4572e", "#f3a712", "#14070e"},  // ember
    {"#1d3b2a", "#4f7942", "#c9d66b", "#f6f4d2", "#0e1f16"},  // meadow
    {"#221a3d", "#5b3f8c", "#b388eb", "#f7e8ff", "#110c20"},  // violet
    {"#3a2e26", "#a47551", "#e3c9a8", "#fbf3e4", "#1e1712"},  // sand
};

// One decimal is enough for SVG coordinates and keeps the markup short: 68.571 becomes "68.6".
// Negative values are fine and are used by poster().
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Builds the point list of a filled silhouette: it starts in the bottom left corner, crosses the
// picture in steps + 1 points at random heights around base, and ends in the bottom right corner.
// The polygon closes itself along the lower edge.
std::string ridge(Dice& dice, double w, double h, double base, double swing, int steps) {
    std::string points = "0," + num(h) + " ";
    // With w = 480 and steps = 7 the points lie at 0, 68.6, 137.1 and so on up to exactly 480, so
    // the outline reaches both sides. Each point costs one throw.
    for (int i = 0; i <= steps; ++i) points += num(w * i / steps) + "," + num(base + dice.range(-swing, swing)) + " ";
    return points + num(w) + "," + num(h);
}

// Paints from back to front: sky, perhaps stars, the bright disc, then three ridges. SVG has no
// depth, so the order of the appended elements decides what covers what.
std::string landscape(Dice& dice, const Palette& p, double w, double h) {
    // Wrapping p.deep in std::string makes the chain of + join text, as two plain character
    // pointers cannot be added. The fixed gradient name is no problem, because the pages load each
    // picture as a separate image.
    std::string s =
        "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
        std::string(p.deep) + "\"/><stop offset=\"1\" stop-color=\"" + p.warm +
        "\"/></linearGradient></defs><rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#sky)\"/>";
    // About half of the seeds get 24 stars in the upper 40 percent of the sky. They take 72
    // further throws, so everything drawn afterwards also differs from a picture without stars.
    if (dice.next() < 0.5) {
        for (int i = 0; i < 24; ++i)
            s += "<circle cx=\"" + num(dice.range(0, w)) + "\" cy=\"" + num(dice.range(0, h * 0.4)) + "\" r=\"" +
                 num(dice.range(0.5, 1.6)) + "\" fill=\"" + p.light + "\" opacity=\"0.7\"/>";
    }
    // The disc comes before the ridges so that they can hide its lower part. Its lowest possible
    // edge is at 0.45h + 0.16h = 0.61h, while the far ridge can rise to 0.43h.
    s += "<circle cx=\"" + num(dice.range(w * 0.2, w * 0.8)) + "\" cy=\"" + num(dice.range(h * 0.25, h * 0.45)) +
         "\" r=\"" + num(h * dice.range(0.08, 0.16)) + "\" fill=\"" + p.light + "\" opacity=\"0.9\"/>";
    // Depth comes from three layers that sit lower, swing less and grow more opaque as they come
    // nearer. At a height of 300 this far ridge varies around 165 by 36, so between 129 and 201.
    s += "<polygon points=\"" + ridge(dice, w, h, h * 0.55, h * 0.12, 7) + "\" fill=\"" + p.mid +
         "\" opacity=\"0.85\"/>";
    s += "<polygon points=\"" + ridge(dice, w, h, h * 0.68, h * 0.08, 9) + "\" fill=\"" + p.deep +
         "\" opacity=\"0.95\"/>";
    // The nearest ridge has no opacity attribute, so it covers whatever lies behind it. At a
    // height of 300 it stays between 234 and 258.
    s += "<polygon points=\"" + ridge(dice, w, h, h * 0.82, h * 0.04, 5) + "\" fill=\"" + p.dark + "\"/>";
    return s;
}

// Background, disc, slanted band, a row of dots and two letters, in that order, so the letters
// stay readable on top of the other shapes.
std::string poster(Dice& dice, const Palette& p, double w, double h) {
    std::string s = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"" + p.light + "\"/>";
    s += "<circle cx=\"" + num(dice.range(w * 0.3, w * 0.7)) + "\" cy=\"" + num(dice.range(h * 0.3, h * 0.6)) +
         "\" r=\"" + num(h * dice.range(0.28, 0.4)) + "\" fill=\"" + p.warm + "\"/>";
    // The band starts 20 percent left of the picture and is 1.4 times as wide, so its ends stay
    // out of sight when it is turned by up to 18 degrees around the centre. For a width of 480 it
    // runs from -96 to 576.
    s += "<rect x=\"" + num(-w * 0.2) + "\" y=\"" + num(h * dice.range(0.45, 0.6)) + "\" width=\"" + num(w * 1.4) +
         "\" height=\"" + num(h * 0.14) + "\" fill=\"" + p.deep + "\" transform=\"rotate(" + num(dice.range(-18, 18)) +
         " " + num(w / 2) + " " + num(h / 2) + ")\"/>";
    for (int i = 0; i < 5; ++i)
        s += "<circle cx=\"" + num(w * (0.1 + 0.08 * i)) + "\" cy=\"" + num(h * 0.14) + "\" r=\"" + num(h * 0.025) +
             "\" fill=\"" + p.mid + "\"/>";
    // The number of letters must agree with the two pick(6) calls below. The picks are
    // independent, so a pair such as "AA" can occur.
    const char* letters[] = {"A", "R", "K", "N", "O", "S"};
    s += "<text x=\"" + num(w * 0.06) + "\" y=\"" + num(h * 0.92) +
         "\" font-family=\"sans-serif\" font-weight=\"800\" "
         "font-size=\"" +
         num(h * 0.3) + "\" fill=\"" + p.dark + "\">" + letters[dice.pick(6)] + letters[dice.pick(6)] + "</text>";
    return s;
}

// Only two throws are made here, for the ground and for the typeface. Together with the six
// palettes that leaves at most 36 different pictures at a given size, whatever the seed.
std::string specimen(Dice& dice, const Palette& p, double w, double h) {
    const bool dark = dice.next() < 0.5;
    // Generic family names let the viewer use its own fonts, so the picture needs no font file.
    // The exact shapes therefore depend on the machine that shows it.
    const char* families[] = {"serif", "sans-serif", "monospace"};
    const char* family = families[dice.pick(3)];
    std::string s =
        "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"" + (dark ? p.dark : p.light) + "\"/>";
    s += "<text x=\"" + num(w * 0.07) + "\" y=\"" + num(h * 0.62) + "\" font-family=\"" + family + "\" font-size=\"" +
         num(h * 0.5) + "\" fill=\"" + (dark ? p.light : p.deep) + "\">Aa</text>";
    s += "<text x=\"" + num(w * 0.58) + "\" y=\"" + num(h * 0.38) + "\" font-family=\"" + family + "\" font-size=\"" +
         num(h * 0.09) + "\" fill=\"" + p.warm + "\">Regular</text>";
    s += "<text x=\"" + num(w * 0.58) + "\" y=\"" + num(h * 0.52) + "\" font-family=\"" + family +
         "\" font-weight=\"700\" font-size=\"" + num(h * 0.09) + "\" fill=\"" + p.warm + "\">Bold</text>";
    s += "<text x=\"" + num(w * 0.07) + "\" y=\"" + num(h * 0.85) + "\" font-family=\"" + family + "\" font-size=\"" +
         num(h * 0.07) + "\" fill=\"" + (dark ? p.mid : p.mid) + "\">Hamburgefonstiv 0123456789</text>";
    return s;
}

// Draws an application window from rectangles whose measures are fractions of the window and not
// of the whole picture, so changing the inset moves and scales the contents along with it.
std::string screens(Dice& dice, const Palette& p, double w, double h) {
    std::string s = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"" + p.deep + "\"/>";
    // The window leaves 8 percent free on the left and right and 10 percent at the top and bottom.
    // x, y, ww and wh are the frame for everything below.
    const double x = w * 0.08, y = h * 0.1, ww = w * 0.84, wh = h * 0.8;
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(ww) + "\" height=\"" + num(wh) + "\" rx=\"" +
         num(h * 0.03) + "\" fill=\"" + p.light + "\"/>";
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(ww) + "\" height=\"" + num(wh * 0.1) +
         "\" fill=\"" + p.mid + "\" opacity=\"0.35\"/>";
    // The sidebar begins below the title bar, which takes the top tenth of the window, and fills
    // the remaining nine tenths of the height.
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(y + wh * 0.1) + "\" width=\"" + num(ww * 0.22) + "\" height=\"" +
         num(wh * 0.9) + "\" fill=\"" + p.mid + "\" opacity=\"0.18\"/>";
    // Menu rows of varying length. The longest ends at 0.03 + 0.16 = 0.19 of the window width,
    // inside the sidebar's 0.22.
    for (int i = 0; i < 5; ++i)
        s += "<rect x=\"" + num(x + ww * 0.03) + "\" y=\"" + num(y + wh * (0.18 + 0.1 * i)) + "\" width=\"" +
             num(ww * dice.range(0.1, 0.16)) + "\" height=\"" + num(wh * 0.035) + "\" rx=\"2\" fill=\"" + p.deep +
             "\" opacity=\"0.5\"/>";
    // Gives two or three columns.
    const int columns = 2 + dice.pick(2);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < 2; ++r) {
            // The columns share 70 percent of the window width, starting at 26 percent, so the
            // grid ends at 96 percent at most. Each card fills 90 percent of its column, which
            // leaves the gap.
            const double cw = ww * 0.7 / columns;
            // A card is bright where column plus row is divisible by three. That is always the top
            // left one, and with three columns also the last card of the second row, since 2 + 1 =
            // 3.
            s += "<rect x=\"" + num(x + ww * 0.26 + c * cw) + "\" y=\"" + num(y + wh * (0.17 + 0.4 * r)) +
                 "\" width=\"" + num(cw * 0.9) + "\" height=\"" + num(wh * 0.34) + "\" rx=\"4\" fill=\"" +
                 ((c + r) % 3 == 0 ? p.warm : p.mid) + "\" opacity=\"" + ((c + r) % 3 == 0 ? "0.9" : "0.3") + "\"/>";
        }
    return s;
}

// A ball and a cylinder on a shared ground line. Both shadows are painted before the bodies that
// stand on them, otherwise they would lie over the objects.
std::string objects(Dice& dice, const Palette& p, double w, double h) {
    std::string s =
        "<defs><linearGradient id=\"ground\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
        std::string(p.light) + "\"/><stop offset=\"1\" stop-color=\"" + p.warm +
        "\"/></linearGradient><radialGradient id=\"ball\" cx=\"0.35\" cy=\"0.3\" r=\"0.8\"><stop offset=\"0\" "
        "stop-color=\"" +
        p.light + "\"/><stop offset=\"1\" stop-color=\"" + p.mid + "\"/></radialGradient></defs>";
    s += "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"url(#ground)\"/>";
    // floor is the height at which both objects touch the ground, so later positions are counted
    // upwards from it.
    const double cx = w * dice.range(0.3, 0.45), r = h * dice.range(0.16, 0.22), floor = h * 0.78;
    // The shadow is moved to the right by 0.3 of the radius because the ball's gradient has its
    // bright spot at the upper left.
    s += "<ellipse cx=\"" + num(cx + r * 0.3) + "\" cy=\"" + num(floor) + "\" rx=\"" + num(r * 1.2) + "\" ry=\"" +
         num(r * 0.22) + "\" fill=\"" + p.dark + "\" opacity=\"0.25\"/>";
    // Placing the centre one radius above the floor makes the ball just touch it.
    s += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(floor - r) + "\" r=\"" + num(r) + "\" fill=\"url(#ball)\"/>";
    const double bx = w * dice.range(0.58, 0.66), bw = w * 0.16, bh = h * dice.range(0.3, 0.45);
    s += "<ellipse cx=\"" + num(bx + bw * 0.6) + "\" cy=\"" + num(floor) + "\" rx=\"" + num(bw * 0.8) + "\" ry=\"" +
         num(bw * 0.16) + "\" fill=\"" + p.dark + "\" opacity=\"0.25\"/>";
    // The cylinder is this rectangle plus two ellipses of equal size. The lighter one at the top
    // reads as the lid, and the lower one has the body's colour and rounds off the bottom edge.
    s += "<rect x=\"" + num(bx) + "\" y=\"" + num(floor - bh) + "\" width=\"" + num(bw) + "\" height=\"" + num(bh) +
         "\" fill=\"" + p.deep + "\"/>";
    s += "<ellipse cx=\"" + num(bx + bw / 2) + "\" cy=\"" + num(floor - bh) + "\" rx=\"" + num(bw / 2) + "\" ry=\"" +
         num(bw * 0.16) + "\" fill=\"" + p.mid + "\"/>";
    s += "<ellipse cx=\"" + num(bx + bw / 2) + "\" cy=\"" + num(floor) + "\" rx=\"" + num(bw / 2) + "\" ry=\"" +
         num(bw * 0.16) + "\" fill=\"" + p.deep + "\"/>";
    return s;
}

// Three boxes, each made of a top face, a side face, a front and a label. The faces share corner
// points, so a change to bw, bh or depth has to go through all of them.
std::string boxes(Dice& dice, const Palette& p, double w, double h) {
    std::string s = "<rect width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"" + p.light + "\"/>";
    s += "<rect y=\"" + num(h * 0.74) + "\" width=\"" + num(w) + "\" height=\"" + num(h * 0.26) + "\" fill=\"" +
         p.warm + "\" opacity=\"0.45\"/>";
    // A second palette tells the packs apart. It is drawn independently and may turn out to be the
    // same as p, in which case the first two fronts have one colour.
    const Palette& q = palettes[dice.pick(6)];
    const char* fronts[] = {p.mid, q.mid, p.deep};
    for (int i = 0; i < 3; ++i) {
        // The boxes start at 0.14, 0.40 and 0.66 of the width. With its side face a box takes
        // about 0.23, so neighbours do not overlap. The floor at 0.78h lies below the counter edge
        // at 0.74h, so they stand on the counter.
        const double bw = w * 0.17, bh = h * dice.range(0.36, 0.5), x = w * (0.14 + 0.26 * i), floor = h * 0.78;
        // The back edges are moved right by depth and up by 0.6 of it, which gives the slanted
        // view.
        const double depth = bw * 0.35;
        s += "<polygon points=\"" + num(x) + "," + num(floor - bh) + " " + num(x + depth) + "," +
             num(floor - bh - depth * 0.6) + " " + num(x + bw + depth) + "," + num(floor - bh - depth * 0.6) + " " +
             num(x + bw) + "," + num(floor - bh) + "\" fill=\"" + q.light + "\" opacity=\"0.9\"/>";
        s += "<polygon points=\"" + num(x + bw) + "," + num(floor - bh) + " " + num(x + bw + depth) + "," +
             num(floor - bh - depth * 0.6) + " " + num(x + bw + depth) + "," + num(floor - depth * 0.6) + " " +
             num(x + bw) + "," + num(floor) + "\" fill=\"" + p.dark + "\" opacity=\"0.6\"/>";
        s += "<rect x=\"" + num(x) + "\" y=\"" + num(floor - bh) + "\" width=\"" + num(bw) + "\" height=\"" + num(bh) +
             "\" fill=\"" + fronts[i] + "\"/>";
        // The label leaves 15 percent free on each side and spans from 62 down to 38 percent of
        // the box's height above the floor.
        s += "<rect x=\"" + num(x + bw * 0.15) + "\" y=\"" + num(floor - bh * 0.62) + "\" width=\"" + num(bw * 0.7) +
             "\" height=\"" + num(bh * 0.24) + "\" fill=\"" + p.light + "\"/>";
    }
    return s;
}

// An SVG picture of `kind` ("landscape", "poster", "type", "interface", "object", "package").
std::string picture(const std::string& kind, const std::string& seed, int width, int height) {
    // The kind is part of the seed, so one name gives unrelated throws for different kinds. The
    // size is not, so another width and height keep the same random choices and only change the
    // scale.
    Dice dice(kind + "/" + seed);
    const Palette& palette = palettes[dice.pick(6)];
    const double w = width, h = height;
    std::string body;
    // Anything not named here is drawn as a landscape. A new kind needs a branch here as well as
    // an entry in knownKind().
    if (kind == "poster")
        body = poster(dice, palette, w, h);
    else if (kind == "type")
        body = specimen(dice, palette, w, h);
    else if (kind == "interface")
        body = screens(dice, palette, w, h);
    else if (kind == "object")
        body = objects(dice, palette, w, h);
    else if (kind == "package")
        body = boxes(dice, palette, w, h);
    else
        body = landscape(dice, palette, w, h);
    // The viewBox equals the pixel size, so the routines above work in pixels while the picture
    // can still be scaled by the page.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\">" +
           body + "</svg>\n";
}

// demoPage() asks this before drawing, because picture() itself would answer an unknown kind with
// a landscape. The comparison is exact, including case.
bool knownKind(const std::string& kind) {
    for (const char* k : {"landscape", "poster", "type", "interface", "object", "package"})
        if (kind == k) return true;
    return false;
}

// The result is meant for an HTML attribute: its ampersands are already written as entities, so it
// must not be escaped again or used as a bare address. The kind goes in unescaped and has to be
// one of the known names.
std::string pictureAddress(const std::string& kind, const std::string& seed, int width, int height) {
    // Percent-encodes everything outside the unreserved characters, so a search phrase can serve
    // as a seed: "red sky-0" becomes "red%20sky-0". GLib allocates the result, which is why it is
    // released with g_free below.
    gchar* encoded = g_uri_escape_string(seed.c_str(), nullptr, FALSE);
    std::string address = "/demo/art/" + kind + ".svg?seed=" + encoded + "&amp;w=" + std::to_string(width) +
                          "&amp;h=" + std::to_string(height);
    g_free(encoded);
    return address;
}

// ---- the demo's content ----------------------------------------------------------

struct Project {
    // Identifies the project in addresses and element ids, where it is inserted without escaping,
    // so it should consist of plain letters, digits and hyphens.
    const char* slug;
    const char* title;
    // Must be a name that knownKind() accepts, otherwise the project's pictures are answered with
    // 404.
    const char* kind;
    // Goes into the desktop card as it is, unlike the title, so it must already be valid HTML
    // text.
    const char* edited;
    // demoStudio() reads all six entries, so a project cannot have fewer. The "6 frames" on the
    // desktop cards rests on the same number.
    const char* captions[6];
};

// The first entry is also the default that the studio opens when the request names no project or
// an unknown one.
const Project projects[] = {
    {"northern-lights",
     "Northern Lights — teaser",
     "landscape",
     "Edited today",
     {"Dawn over the fjord, wide and still", "A lone cabin, first light in the window",
      "She steps onto the frozen jetty", "Close on her breath in the cold air", "The sky begins to move",
      "Aurora fills the frame; title card"}},
    {"harbour-coffee",
     "Harbour Coffee — launch spot",
     "package",
     "Edited yesterday",
     {"Morning fog on the harbour", "The roaster drum turns", "Beans pour into the new bag",
      "The shelf: three blends in a row", "A cup on the pier railing", "Logo lock-up over the water"}},
    {"atlas-running",
     "Atlas Running — brand film",
     "poster",
     "Edited 3 days ago",
     {"Feet hit the track at sunrise", "The route drawn as one line", "Crowd blur, one runner sharp",
      "Split screen: city and mountain", "The finish in slow motion", "Type card: run every map"}},
    {"field-notes",
     "Field Notes — app promo",
     "interface",
     "Edited last week",
     {"A notebook on a café table", "The app opens to today's notes", "A sketch becomes a shared board",
      "Teammates add pins and photos", "The board as a finished plan", "App icon and store badge"}},
};

// One length per frame, shared by all projects. They add up to 8 + 6 + 7 + 5 + 9 + 5 = 40 seconds,
// which demoStudio() states as the fixed text "0:40", so change both together.
constexpr const char* durations[] = {"0:08", "0:06", "0:07", "0:05", "0:09", "0:05"};

struct Reference {
    const char* slug;
    // demoSettings() joins group, title and address with "|" and separates sites with ";", so
    // neither character may appear in the group, title or slug.
    const char* group;
    const char* title;
    const char* kind;
    const char* summary;
    const char* body;
    // Searched together with the title and group. A word that appears in more than one of them
    // counts each time, which raises the site's score.
    const char* keywords;
};

// The order is visible: it is the order of the site list in the settings and decides between
// search results with equal scores. The search page needs at least three entries.
const Reference references[] = {
    {"shot-studies", "Film & motion", "Shot Studies", "landscape",
     "Wide, medium and close: frames that set a place before the story moves in.",
     "A wide shot earns the close-up. These stills hold the horizon low and let the sky carry the mood; the "
     "subject enters small and the cut brings us to them.",
     "film shot wide landscape horizon sky mountain dawn dusk night cinematic establishing"},
    {"colour-scripts", "Film & motion", "Colour Scripts", "landscape",
     "A whole story told in a strip of colour, one swatch per beat.",
     "Colour scripts plan the feeling of a film before a frame is drawn: cold blues for the wait, warm light "
     "when the answer comes. Read the strip left to right.",
     "colour color palette mood light warm cold aurora sunset film storyboard"},
    {"poster-wall", "Visual design", "Poster Wall", "poster",
     "Bold shapes, big letters: posters that read from across the street.",
     "One circle, one band, two letters. The strongest posters say one thing and let the geometry do the "
     "rest; the type sits where the eye lands last.",
     "poster graphic design shape bold type layout print campaign brand running"},
    {"type-specimens", "Visual design", "Type Specimens", "type",
     "Faces at display size with their weights side by side.",
     "A specimen shows a face at work: the capitals large, the weights together and a line of text to test the "
     "rhythm. Pair one serif with one sans and stop there.",
     "type typography font serif sans specimen letter title card"},
    {"packaging-shelf", "Brand & creative", "Packaging Shelf", "package",
     "Boxes, bags and labels photographed the way a customer meets them.",
     "On a shelf a pack has a second to speak. Colour blocks the range, the label carries the name, and the "
     "side panel tells the story for whoever picks it up.",
     "packaging package box bag label coffee shelf product brand launch"},
    {"identity-marks", "Brand & creative", "Identity Marks", "poster",
     "Logos and marks in their systems: colour, spacing, the small sizes.",
     "A mark lives small: on an app icon, a cup, the corner of a film. These systems show it at every size "
     "with the colours that travel with it.",
     "logo identity mark brand system colour icon lock-up"},
    {"interface-patterns", "Product & interface", "Interface Patterns", "interface",
     "Screens of real products, grouped by what the person is trying to do.",
     "Boards, lists and editors: the same few layouts carry most products. A sidebar to find, a grid to "
     "compare, one bright card for the thing to do next.",
     "interface app screen product ui board notes dashboard layout promo"},
    {"object-studies", "Product & interface", "Object Studies", "object",
     "Products lit simply on a plain ground, shadows included.",
     "A single soft light and a curved ground make any object read as designed. Keep the shadow: it tells the "
     "viewer where the floor is.",
     "object product still life light shadow studio render cup"},
};

// Returns a pointer into the static table, valid for the whole run and not to be freed, or null
// when no slug matches exactly.
const Project* findProject(const std::string& slug) {
    for (const Project& p : projects)
        if (slug == p.slug) return &p;
    return nullptr;
}

// Works like findProject(). demoPage() also depends on getting the table's own entry, because it
// compares addresses to leave the current site out of a list.
const Reference* findReference(const std::string& slug) {
    for (const Reference& r : references)
        if (slug == r.slug) return &r;
    return nullptr;
}

// Splits at every character that is not alphanumeric and lowers the case, so "Film & motion" gives
// "film" and "motion", and "lock-up" gives "lock" and "up". Both sides of the search pass through
// here, which makes it independent of case.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    // The unsigned type is required: the character functions are undefined for negative values,
    // which bytes of non-ASCII text could otherwise have.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            current += static_cast<char>(std::tolower(c));
        } else if (!current.empty()) {
            out.push_back(current);
            current.clear();
        }
    }
    // A word that reaches the end of the text has no separator after it and would be lost without
    // this.
    if (!current.empty()) out.push_back(current);
    return out;
}

// The pages' shared look: dark by default, light when the person has switched the studio to light.
Response svgResponse(std::string svg) {
    Response response;
    response.contentType = "image/svg+xml";
    response.body = std::move(svg);
    // An hour of caching does not show stale pictures, because a picture depends only on the kind,
    // seed and size in its address.
    response.headers.emplace_back("Cache-Control", "max-age=3600");
    return response;
}

std::string demoDocument(const std::string& title, const std::string& style, const std::string& body) {
    // Only the title is escaped here. Style and body are inserted as they are, so callers pass a
    // raw title but must have escaped any text inside the body.
    return fillTemplate(pageText("demo-document.html"),
                        {{"TITLE", htmlEscape(title)}, {"STYLE", style}, {"BODY", body}});
}

// ---- the desktop page --------------------------------------------------------

// ---- the studio's demo face ----------------------------------------------------

// ---- search and reference pages ---------------------------------------------------

std::string referenceBar(const std::string& phrase) {
    // Escapes the phrase itself, so callers hand it over raw. An empty phrase gives the bar
    // without a search text.
    return fillTemplate(pageText("reference-bar.html"),
                        {{"MARK", pageText("brand-mark.svg")}, {"PHRASE", htmlEscape(phrase)}});
}

}  // namespace

// ---- handlers --------------------------------------------------------------------

Response Emulator::desktopPage(const Request& request) {
    // Asked once and used for both the account area and the hint below, so the two cannot disagree
    // on one page.
    const bool in = signedIn(request);
    std::string account = in ? "<span class=\"account\" id=\"account-state\">Signed in</span>"
                               "<a class=\"button\" id=\"link-sign-out\" href=\"/sign-out\">Sign out</a>"
                             : "<span class=\"account\" id=\"account-state\">Signed out</span>"
                               "<a class=\"button\" id=\"link-sign-in\" href=\"/sign-in\">Sign in</a>"
                               "<a class=\"button primary\" id=\"link-sign-up\" href=\"/sign-up\">Sign up</a>";
    std::string cards;
    // The "-cover" seed differs from the numbered seeds of the studio's frames, so the card shows
    // a picture of its own in the same kind.
    for (const Project& p : projects)
        cards += std::string("<a class=\"project\" id=\"project-") + p.slug + "\" href=\"/studio?project=" + p.slug +
                 "\"><img alt=\"\" src=\"" + pictureAddress(p.kind, std::string(p.slug) + "-cover", 480, 300) +
                 "\"><span class=\"title\">" + htmlEscape(p.title) + "</span><span class=\"meta\">6 frames · " +
                 p.edited + "</span></a>\n";
    const std::string tryAccount =
        in ? "<li>You are signed in through the approval page; <b>Sign out</b> ends the session, so you can sign in "
             "again.</li>\n"
           : "<li><b>Sign in</b> here: Vantu shows a code and opens the approval page in your browser.</li>\n";
    // The pieces passed in are finished HTML. The channel check is appended after the desktop
    // script and only when desktopChannelCheck_ is set.
    std::string body =
        fillTemplate(pageText("desktop-body.html"),
                     {{"MARK", pageText("brand-mark.svg")},
                      {"ACCOUNT", account},
                      {"CARDS", cards},
                      {"TRY_ACCOUNT", tryAccount},
                      {"SCRIPT", desktopScript(request, "desktop") +
                                     (desktopChannelCheck_ ? pageText("desktop-channel-check.html") : std::string())}});
    return htmlResponse(demoDocument("Vantu · Desktop", pageText("desktop.css"), body));
}

// Adds the demo's entries to the caller's map, overwriting equal names. What the caller put in
// before is available to the templates filled here.
void Emulator::demoStudio(const Request& request, std::map<std::string, std::string>& values) const {
    const std::string slug = request.param("project", projects[0].slug);
    // "new" is a reserved slug that stands for an empty story, so no project in the table may use
    // it.
    const Project* project = slug == "new" ? nullptr : findProject(slug);
    // An unknown slug falls back to the first project. After this line a null project means a new
    // story and nothing else.
    if (!project && slug != "new") project = &projects[0];
    const std::string kind = project ? project->kind : "landscape";

    std::string outline;
    std::string canvas = "<ol class=\"frames\" id=\"story-frames\" aria-label=\"Frames\">";
    int count = 0;
    if (project) {
        for (int i = 0; i < 6; ++i) {
            // A fixed leading zero is enough for two digits, since the numbers run from 1 to 6.
            const std::string number = "0" + std::to_string(i + 1);
            // Escaped once here because the same text goes into both the canvas and the outline.
            // The name hides the function words() inside this loop.
            const std::string words = htmlEscape(project->captions[i]);
            // The seed joins slug and frame number, such as "field-notes-3", so a frame keeps its
            // picture on each visit. 416 by 234 is a 16:9 frame.
            canvas += "<li><figure class=\"frame\"><img alt=\"\" src=\"" +
                      pictureAddress(kind, std::string(project->slug) + "-" + std::to_string(i + 1), 416, 234) +
                      "\"><figcaption><b>" + number + "</b><span class=\"words\">" + words +
                      "</span><span class=\"time\">" + durations[i] + "</span></figcaption></figure></li>";
            outline += "<li><b>" + number + "</b><span>" + words + "</span></li>";
            ++count;
        }
    }
    canvas += "</ol>";
    // Reached only for a new story. The empty list stays in the page, so the element with the id
    // story-frames exists in both cases.
    if (count == 0)
        canvas +=
            "<p class=\"canvas-empty\" id=\"canvas-empty\">This story has no frames yet. Gather references in "
            "Browser, then describe the first frame in the prompt.</p>";

    values["PROJECT"] = project ? htmlEscape(project->title) : "Untitled story";
    values["OUTLINE"] = outline;
    values["SUMMARY"] = count ? std::to_string(count) + " frames · 0:40" : "No frames yet";
    values["MARK"] = pageText("brand-mark.svg");
    values["KIND"] = kind;
    values["FACE_STYLE"] = pageText("demo-studio.css");
    // The order of these assignments matters: a template can only use entries already in the map.
    // This one is filled before CANVAS and FACE_BOTTOM are set here, while the script further down
    // is filled last and can refer to them too.
    values["FACE_TOP"] = fillTemplate(pageText("demo-studio-top.html"), values);
    values["CANVAS"] = canvas;
    values["FACE_BOTTOM"] = pageText("demo-studio-bottom.html");
    values["FACE_SCRIPT"] = fillTemplate(pageText("demo-studio-script.html"), values);
}

// Produces two lines of key=value text that point to the pages demoPage() serves. A site entry has
// the form "Film & motion|Shot Studies|" followed by its address.
std::string Emulator::demoSettings() const {
    const std::string pages = foreignOrigin() + "/demo";
    std::string sites;
    for (const Reference& reference : references) {
        // The separator goes in front of every entry but the first, so the list does not end in a
        // semicolon.
        if (!sites.empty()) sites += ";";
        sites += std::string(reference.group) + "|" + reference.title + "|" + pages + "/references/" + reference.slug;
    }
    return "search-endpoint=" + pages + "/search\nreference-sites=" + sites + "\n";
}

// Tries the routes in turn: pictures, search, reference pages. A path that fits none of them
// reaches the 404 at the end.
Response Emulator::demoPage(const Request& request) {
    const std::string& path = request.path;
    const std::string artPrefix = "/demo/art/";
    // The length test demands at least one character between the prefix and ".svg". It also keeps
    // the subtraction in the next condition from going below zero. "/demo/art/.svg" has 14
    // characters, not more than 10 + 4, and ends as an unknown page.
    if (path.rfind(artPrefix, 0) == 0 && path.size() > artPrefix.size() + 4 &&
        path.compare(path.size() - 4, 4, ".svg") == 0) {
        // For "/demo/art/poster.svg" this takes 20 - 10 - 4 = 6 characters, "poster".
        const std::string kind = path.substr(artPrefix.size(), path.size() - artPrefix.size() - 4);
        if (!knownKind(kind)) return errorResponse(404, "No such picture.");
        auto dimension = [&](const char* name, int fallback) {
            // Text without leading digits is read as 0 and a number too large for long as the
            // largest long, so the clamp below turns them into 16 and 1600.
            long value = std::strtol(request.param(name, std::to_string(fallback)).c_str(), nullptr, 10);
            // Clamping while the value is still a long keeps the conversion to int from changing
            // it, and limits the size of the picture.
            return static_cast<int>(std::clamp(value, 16L, 1600L));
        };
        // The seed is cut to 200 bytes, which bounds the work of hashing it.
        return svgResponse(
            picture(kind, request.param("seed").substr(0, 200), dimension("w", 640), dimension("h", 400)));
    }

    if (path == "/demo/search") {
        const std::string phrase = request.param("q").substr(0, 200);
        const auto asked = words(phrase);
        std::vector<std::pair<int, const Reference*>> ranked;
        for (const Reference& r : references) {
            // Title and group are searched along with the keywords, with spaces between them so
            // that the last word of one does not merge with the first of the next.
            const auto known = words(std::string(r.keywords) + " " + r.title + " " + r.group);
            // The score counts matching pairs. Words longer than three letters also match as a
            // beginning: "moun" finds "mountain", but "sun" does not find "sunset". "type" scores
            // 2 for Type Specimens, from keyword and title, and 1 for Poster Wall, from its
            // keywords.
            int score = 0;
            for (const auto& word : asked)
                for (const auto& k : known)
                    if (k == word || (word.size() > 3 && k.rfind(word, 0) == 0)) ++score;
            // Sites without a match stay in the list with score 0, so the page is never empty and
            // the strip below can count on its three entries.
            ranked.push_back({score, &r});
        }
        // A stable sort keeps equal scores in table order. With an empty phrase all scores are 0
        // and the table order remains unchanged.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string strip;
        // Five pictures from the three best sites, in the order 1, 2, 3, 1, 2. The running number
        // in the seed gives repeated sites a different picture.
        for (int i = 0; i < 5; ++i) {
            const Reference& r = *ranked[static_cast<std::size_t>(i % 3)].second;
            strip += std::string("<a href=\"/demo/references/") + r.slug + "\"><img alt=\"\" src=\"" +
                     pictureAddress(r.kind, phrase + "-" + std::to_string(i), 320, 240) + "\"></a>";
        }
        std::string results;
        // The host comes from the request and is therefore escaped like the other text. The slug
        // is used as it is, because it comes from the table.
        for (const auto& [score, r] : ranked)
            results += std::string("<div class=\"result\"><a class=\"title\" href=\"/demo/references/") + r->slug +
                       "\">" + htmlEscape(r->title) + " — " + htmlEscape(r->group) + "</a><div class=\"address\">" +
                       htmlEscape(request.host) + " › references › " + r->slug + "</div><p>" + htmlEscape(r->summary) +
                       "</p></div>\n";
        // Escaped here because the sentence is inserted into the body as HTML. The document title
        // further down takes the raw phrase, since demoDocument() escapes it.
        std::string found = phrase.empty() ? "Every reference site of the demo:"
                                           : "References for “" + htmlEscape(phrase) + "”, best first:";
        std::string body =
            fillTemplate(pageText("search-body.html"),
                         {{"BAR", referenceBar(phrase)}, {"FOUND", found}, {"STRIP", strip}, {"RESULTS", results}});
        return htmlResponse(demoDocument(phrase.empty() ? "Reference search" : phrase + " · Reference search",
                                         pageText("reference.css"), body));
    }

    const std::string referencePrefix = "/demo/references/";
    if (path.rfind(referencePrefix, 0) == 0) {
        // All that follows the prefix counts as the slug, so an empty rest or a further path
        // segment finds nothing and leads to the 404 page.
        const Reference* r = findReference(path.substr(referencePrefix.size()));
        // Answers with a full page including the search bar, so the person can go on from there,
        // but still with status 404.
        if (!r)
            return htmlResponse(
                demoDocument("Not found", pageText("reference.css"),
                             fillTemplate(pageText("reference-missing.html"), {{"BAR", referenceBar("")}})),
                404);
        std::string gallery;
        // One caption per gallery picture, so the length must match the loop's six rounds.
        const char* notes[] = {"Study", "Variation", "Detail", "Alternate", "Night", "Final"};
        for (int i = 0; i < 6; ++i)
            gallery += std::string("<figure><img alt=\"\" src=\"") +
                       pictureAddress(r->kind, std::string(r->slug) + "-" + std::to_string(i), 480, 300) +
                       "\"><figcaption>" + notes[i] + " " + std::to_string(i + 1) + "</figcaption></figure>";
        // Links to all other sites. The current one is recognised by its address, which works
        // because r points into the same table the loop walks by reference.
        std::string more;
        for (const Reference& other : references)
            if (&other != r)
                more += std::string("<li><a href=\"/demo/references/") + other.slug + "\">" + htmlEscape(other.title) +
                        "</a></li>";
        // The table's texts are escaped, as some contain "&", such as the group "Film & motion".
        // GALLERY and MORE are already HTML and go in unchanged.
        std::string body = fillTemplate(pageText("reference-body.html"), {{"BAR", referenceBar("")},
                                                                          {"GROUP", htmlEscape(r->group)},
                                                                          {"TITLE", htmlEscape(r->title)},
                                                                          {"SUMMARY", htmlEscape(r->summary)},
                                                                          {"TEXT", htmlEscape(r->body)},
                                                                          {"GALLERY", gallery},
                                                                          {"MORE", more}});
        return htmlResponse(demoDocument(std::string(r->title) + " · " + r->group, pageText("reference.css"), body));
    }
    return errorResponse(404, "No such demo page.");
}

}  // namespace vantu::emulator
