// Command lines and links from a later start, or from whatever program opens a vantle: link.
#include "fuzz_support.hpp"
#include "src/platform/services/deep_link.hpp"

// Feeds the same input to the scheme parser as one string and to the link finder as a list of
// arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform::services;
    const std::string_view input = vek_fuzz::text_of(data, size);
    if (auto scheme = url_scheme(input)) {
        vek_fuzz::require(!scheme->empty(), "a scheme is not empty");
        vek_fuzz::require(scheme->size() < input.size(), "a scheme is followed by its colon");
    }
    // The program path takes the first place, so a size of 2 below means one argument: "vantle:a"
    // may yield a link, while "vantle:a\n--\nb" makes three entries and must yield none.
    std::vector<std::string> args = {"/usr/bin/vantle"};
    for (auto field : vek_fuzz::fields_of(input, 8)) args.emplace_back(field);
    if (auto link = link_of_arguments(args, {"vantle"})) {
        vek_fuzz::require(args.size() == 2 && *link == args[1], "the link is the one argument");
        vek_fuzz::require(url_scheme(*link) == std::optional<std::string>("vantle"),
                          "the link is a vantle: one");
    }
    return 0;
}
