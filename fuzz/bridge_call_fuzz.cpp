// A request of the page to the command bridge: address, content type and body, and the answer made of
// what was decoded.
#include "fuzz_support.hpp"
#include "src/platform/ipc.hpp"

// Builds a POST request from up to four fields of the input and decodes it as a call labelled
// "main". A refusal must carry an error status; an accepted call must name a command and hold
// either the unchanged raw body or a JSON object.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform;
    const auto fields = vek_fuzz::fields_of(vek_fuzz::text_of(data, size), 4);
    IpcRequest request;
    request.method = "POST";
    request.uri = std::string(fields[0]);
    // The split yields at least one field, so only later ones need a size check; a missing field
    // leaves its header absent, not empty.
    if (fields.size() > 1) request.headers["content-type"] = std::string(fields[1]);
    if (fields.size() > 2) request.headers["x-filename"] = std::string(fields[2]);
    if (fields.size() > 3) request.body = std::string(fields[3]);
    auto call = decode_call(request, "main");
    if (!call) {
        vek_fuzz::require(call.error().status >= 400, "a refusal is an error status");
        return 0;
    }
    vek_fuzz::require(!call->command.empty(), "a call names its command");
    if (call->raw_body) {
        auto bytes = read_all(*call->raw_body);
        vek_fuzz::require(bytes && *bytes == request.body, "a raw body arrives unchanged");
    } else {
        vek_fuzz::require(call->args.is_object(), "JSON arguments are an object");
        (void)string_arg(*call, "meetingId");
        (void)encode_answer(Answer(call->args));
    }
    return 0;
}
