#include "browser/InspirationPage.h"

#include <vector>

#include "common/Configuration.h"
#include "common/Translate.h"

namespace vantu::browser {
namespace {

std::string escaped(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&#39;"; break;
        default: result += c;
        }
    }
    return result;
}

constexpr const char* style = R"CSS(
:root { color-scheme: dark light; }
* { box-sizing: border-box; }
body { margin: 0; padding: 32px clamp(16px, 5vw, 64px); font: 13px system-ui, -apple-system, sans-serif; background: Canvas; color: CanvasText; }
main { max-width: 860px; margin: 0 auto; }
h1 { margin: 0 0 8px; font-size: 22px; font-weight: 500; }
.intro { margin: 0; max-width: 64ch; line-height: 1.6; color: color-mix(in srgb, CanvasText 70%, transparent); }
form { display: flex; gap: 8px; margin: 24px 0 32px; }
input { flex: 1; min-width: 0; padding: 10px; border: 1px solid color-mix(in srgb, CanvasText 20%, transparent); border-radius: 6px; font: inherit; background: Canvas; color: CanvasText; }
button { padding: 8px 14px; border: 0; border-radius: 6px; font: inherit; background: ButtonFace; color: ButtonText; }
@media (prefers-color-scheme: dark) {
  /* The engine keeps a light button face in dark pages while its button text turns light. */
  button { background: color-mix(in srgb, CanvasText 16%, Canvas); }
}
.groups { display: grid; grid-template-columns: 1fr 1fr; gap: 28px 32px; }
h2 { margin: 0 0 4px; font-size: 12px; font-weight: 500; color: color-mix(in srgb, CanvasText 65%, transparent); }
ul { margin: 0; padding: 0; list-style: none; }
a { display: block; width: 100%; padding: 9px 0; border-bottom: 1px solid color-mix(in srgb, CanvasText 10%, transparent); color: inherit; text-decoration: none; }
a:hover { text-decoration: underline; text-underline-offset: 4px; }
a:focus-visible, button:focus-visible, input:focus-visible { outline: 2px solid #8670d1; outline-offset: 3px; }
.footnote { margin: 28px 0 0; color: color-mix(in srgb, CanvasText 65%, transparent); }
@media (max-width: 540px) {
  body { padding: 24px 16px; }
  .groups { grid-template-columns: 1fr; gap: 24px; }
}
)CSS";

std::string build(const common::Configuration& config) {
    struct Group {
        std::string heading;
        std::vector<const common::ReferenceSite*> sites;
    };
    std::vector<Group> groups;
    for (const auto& site : config.referenceSites) {
        Group* group = nullptr;
        for (auto& g : groups)
            if (g.heading == site.group) group = &g;
        if (!group) group = &groups.emplace_back(Group{site.group, {}});
        group->sites.push_back(&site);
    }

    std::string html;
    html += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"color-scheme\" content=\"dark light\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
    html += "<title>" + escaped(text::tr("Creative references")) + "</title>\n<style>";
    html += style;
    html += "</style>\n</head>\n<body>\n<main>\n";
    html += "<h1>" + escaped(text::tr("Find your next reference.")) + "</h1>\n";
    html += "<p class=\"intro\">" +
            escaped(text::tr("Research a brand, study a shot or gather visual direction. Screenshot attaches the "
                             "visible page to your prompt. Annotate lets you point out what matters, hide private "
                             "details or add the result to your canvas. Capturing only attaches a reference; sending "
                             "your prompt is a separate action.")) +
            "</p>\n";
    html += "<form method=\"get\" action=\"" + escaped(config.searchEndpoint) + "\">";
    const std::string searchLabel = escaped(text::tr("Search creative references"));
    html += "<input type=\"search\" name=\"q\" required maxlength=\"4096\" placeholder=\"" + searchLabel +
            "\" aria-label=\"" + searchLabel + "\">";
    html += "<button type=\"submit\">" + escaped(text::tr("Search")) + "</button></form>\n";
    html += "<div class=\"groups\">\n";
    for (const auto& group : groups) {
        html += "<section>\n<h2>" + escaped(group.heading) + "</h2>\n<ul>\n";
        for (const auto* site : group.sites)
            html += "<li><a href=\"" + escaped(site->url) + "\">" + escaped(site->title) + "</a></li>\n";
        html += "</ul>\n</section>\n";
    }
    html += "</div>\n";
    html += "<p class=\"footnote\">" +
            escaped(text::tr("Use references you have permission to use. Captures are references, not generated "
                             "artwork. For text research, Browser options \u2192 Save page text to Files. Website "
                             "sign-ins stay in this separate browser profile.")) +
            "</p>\n";
    html += "</main>\n</body>\n</html>\n";
    return html;
}

}  // namespace

const std::string& inspirationHTML() {
    static unsigned builtFor = ~0u;
    static std::string html;
    if (html.empty() || builtFor != common::configurationGeneration()) {
        html = build(common::configuration());
        builtFor = common::configurationGeneration();
    }
    return html;
}

}  // namespace vantu::browser
