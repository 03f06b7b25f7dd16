/*
 * Turns manifest text into an UpdateManifest, stopping at the first field that is missing or has
 * the wrong type. The text_field helper applies one rule to every string, while the platform entry
 * is looked up separately and may be absent. Unknown fields are ignored.
 */
#include "src/platform/services/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "src/text/json_reading.hpp"

namespace vek_lib::platform::services {

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text) {
    const auto document = text::parse_json<nlohmann::json>(json_text);
    if (!document || !document->is_object())
        return std::unexpected("the update manifest is not a JSON object");
    const nlohmann::json& doc = *document;
    // Null is treated like a missing field: "notes": null gives an empty string, but "version":
    // null is an error. A value of another type, such as a number, fails even for an optional
    // field.
    auto text_field = [&](const nlohmann::json& obj, const char* name,
                          bool required) -> std::expected<std::string, std::string> {
        auto it = obj.find(name);
        if (it == obj.end() || it->is_null()) {
            if (required) return std::unexpected(std::string("the update manifest has no \"") + name + "\"");
            return std::string{};
        }
        if (!it->is_string())
            return std::unexpected(std::string("the update manifest's \"") + name + "\" is not text");
        return it->get<std::string>();
    };
    UpdateManifest m;
    auto version = text_field(doc, "version", true);
    if (!version) return std::unexpected(version.error());
    // Both forms are kept: the parsed one for comparing, the original text for showing.
    auto parsed = parse_semver(*version);
    if (!parsed) return std::unexpected("the update manifest's version " + parsed.error());
    m.version = *version;
    m.parsed_version = *parsed;
    auto notes = text_field(doc, "notes", false);
    if (!notes) return std::unexpected(notes.error());
    m.notes = *notes;
    auto date = text_field(doc, "pub_date", false);
    if (!date) return std::unexpected(date.error());
    m.pub_date = *date;
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return std::unexpected("the update manifest has no \"platforms\" object");
    // A manifest without this platform's entry still parses, with package left empty, so the
    // caller decides whether that matters. An entry that is present must be complete.
    if (auto entry = platforms->find(update_platform_key); entry != platforms->end()) {
        if (!entry->is_object())
            return std::unexpected("the update manifest's platform entry is not an object");
        auto url = text_field(*entry, "url", true);
        if (!url) return std::unexpected(url.error());
        auto sig = text_field(*entry, "signature", true);
        if (!sig) return std::unexpected(sig.error());
        m.package = UpdatePackage{*url, *sig};
    }
    return m;
}

}  // namespace vek_lib::platform::services
