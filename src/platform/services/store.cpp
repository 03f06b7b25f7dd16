/*
 * Keeps the open stores in memory and carries out the page's commands on them. A load resolves the
 * path, reads the file and gives out a resource id, by which later commands find the store. Values
 * read from disk stay sealed until a get needs one of them, and changes reach the disk through
 * save, either on command or after a change when auto-save is on. The public entry point takes the
 * lock and the private methods count on it being held.
 */
#include "src/platform/services/store.hpp"

namespace vek_lib::platform::services {
namespace {

std::expected<std::string, std::string> text_arg(const Json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string())
        return std::unexpected(std::string("missing text argument \"") + name + "\"");
    return it->get<std::string>();
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_store_path(const std::filesystem::path& data_dir,
                                                                     std::string_view path) {
    std::filesystem::path relative(path);
    // A NUL is refused because the system's file calls would end the name there.
    if (path.empty() || relative.is_absolute() || path.find('\0') != std::string_view::npos)
        return std::unexpected("the store path must be a file name inside the application data folder");
    // Any dot part is refused, even where the result would stay inside: "a/../b.json" fails as
    // well as "../b.json".
    for (const auto& part : relative)
        if (part == ".." || part == ".")
            return std::unexpected("the store path must be a file name inside the application data folder");
    // A trailing slash, as in "sub/", leaves an empty file name.
    if (!relative.has_filename()) return std::unexpected("the store path must name a file");
    return data_dir / relative;
}

StoreRegistry::StoreRegistry(std::filesystem::path data_dir, StoreKeySource key_source)
    : data_dir_(std::move(data_dir)), key_source_(std::move(key_source)) {}

// The pointer leads into key_, which is not replaced once set, so it stays valid as long as the
// registry.
std::expected<const StoreKey*, std::string> StoreRegistry::key() {
    if (!key_) {
        auto got = key_source_();
        if (!got) return std::unexpected("the store key is not available: " + got.error());
        key_ = *got;
    }
    return &*key_;
}

std::expected<StoreRegistry::Store*, std::string> StoreRegistry::find(const Json& args) {
    auto it = args.find("rid");
    // A negative or fractional id fails this test, so the conversion below cannot wrap or cut it.
    if (it == args.end() || !it->is_number_unsigned())
        return std::unexpected("missing store resource id \"rid\"");
    auto store = stores_.find(it->get<std::uint64_t>());
    if (store == stores_.end()) return std::unexpected("no store has resource id " + it->dump());
    return &store->second;
}

// The lock is held through file access and the key request too, so other commands wait meanwhile.
// The mutex is not recursive: nothing called from here may call run again.
Answer StoreRegistry::run(std::string_view command, const Json& args) {
    std::lock_guard lock(mutex_);
    if (!args.is_object()) return std::unexpected("the store's arguments must be an object");
    if (command == "load") return load(args);
    auto store = find(args);
    if (!store) return std::unexpected(store.error());
    auto& s = **store;
    if (command == "save") return save(s);
    auto name = text_arg(args, "key");
    if (!name) return std::unexpected(name.error());
    if (command == "get") {
        if (s.contents.sealed.contains(*name)) {
            // The first read of a sealed value is what needs the key.
            auto k = key();
            if (!k) return std::unexpected(k.error());
            // Opens all sealed values of the store at once. One that the key does not open moves
            // to unopened and reads as missing below.
            open_sealed_values(s.contents, **k);
        }
        auto it = s.contents.values.find(*name);
        // The flag tells a missing name, [null, false], from a stored null, [null, true].
        if (it == s.contents.values.end()) return Json::array({nullptr, false});
        return Json::array({Json(*it), true});
    }
    if (command == "set") {
        auto value = args.find("value");
        s.contents.values[*name] = value == args.end() ? nullptr : nlohmann::ordered_json(*value);
        // The old sealed text must go: a later get would find it, open it and overwrite the new
        // value.
        s.contents.sealed.erase(*name);
        s.contents.unopened.erase(*name);
        return s.auto_save ? save(s) : Answer(nullptr);
    }
    if (command == "delete") {
        bool existed = s.contents.values.erase(*name) > 0;
        // erase stands left of || so that it runs even when the name was already found.
        existed = s.contents.sealed.erase(*name) > 0 || existed;
        existed = s.contents.unopened.erase(*name) > 0 || existed;
        if (s.auto_save && existed)
            if (auto saved = save(s); !saved) return saved;
        return existed;
    }
    return std::unexpected("the store has no command " + std::string(command));
}

Answer StoreRegistry::load(const Json& args) {
    auto path = text_arg(args, "path");
    if (!path) return std::unexpected(path.error());
    auto file = resolve_store_path(data_dir_, *path);
    if (!file) return std::unexpected(file.error());
    // A second load of the same file shares the first one's store and id; its options are not
    // looked at.
    if (auto known = by_path_.find(*file); known != by_path_.end()) return known->second;
    auto contents = read_store_file(*file);
    if (!contents) return std::unexpected(contents.error());
    Store store{*file, std::move(*contents), false};
    if (auto options = args.find("options"); options != args.end() && options->is_object()) {
        // Any number turns auto-save on, and its size is not used: with 100, each change is still
        // saved at once.
        if (auto auto_save = options->find("autoSave"); auto_save != options->end())
            store.auto_save = auto_save->is_boolean() ? auto_save->get<bool>() : auto_save->is_number();
        // Defaults fill only names absent from all three maps, so a value that is still sealed, or
        // could not be opened, is not replaced.
        if (auto defaults = options->find("defaults"); defaults != options->end() && defaults->is_object())
            for (auto& [name, value] : defaults->items())
                if (!store.contents.values.contains(name) && !store.contents.sealed.contains(name) &&
                    !store.contents.unopened.contains(name))
                    store.contents.values[name] = nlohmann::ordered_json(value);
    }
    // The id is taken after the file was read, so a failed load registers nothing.
    auto rid = next_rid_++;
    stores_.emplace(rid, std::move(store));
    by_path_.emplace(*file, rid);
    return rid;
}

Answer StoreRegistry::save(Store& store) {
    // Only values to seal need the key: a store of nothing, or of sealed values kept as they were, is
    // written without it.
    const StoreKey* sealing = nullptr;
    if (!store.contents.values.empty()) {
        auto k = key();
        if (!k) return std::unexpected(k.error());
        sealing = *k;
    }
    if (auto written = write_store_file(store.file, store.contents, sealing); !written)
        return std::unexpected(written.error());
    return nullptr;
}

}  // namespace vek_lib::platform::services
