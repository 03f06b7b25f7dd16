/*
 * Pairs each libcurl handle type with the function that frees it, so that a handle goes when its
 * owning pointer does. A unique_ptr skips its deleter when null, so a handle curl failed to make
 * needs no special care.
 */
#pragma once
// Owning pointers for libcurl's handles.
#include <curl/curl.h>

#include <memory>

namespace vek_lib::runtime {

struct EasyDelete {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDelete {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDelete {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDelete {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct UrlDelete {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDelete>;
using Multi = std::unique_ptr<CURLM, MultiDelete>;
using Slist = std::unique_ptr<curl_slist, SlistDelete>;
using Mime = std::unique_ptr<curl_mime, MimeDelete>;
using Url = std::unique_ptr<CURLU, UrlDelete>;

}  // namespace vek_lib::runtime
