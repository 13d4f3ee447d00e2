#pragma once
// The user's list of external encoder programs (the settings group "Encoders"), and the built-in
// catalogue of known encoder programs that the list is searched for and filled from.
#include "settings/Encoder.h"
#include "settings/Options.h"

#include <string>
#include <vector>

class ExternalEncoders : public Options {
public:
    // At most this many encoders are kept in a store.
    static constexpr int kMaxStored = 10;

    ExternalEncoders();
    explicit ExternalEncoders(std::shared_ptr<OptionsStore> store);
    ExternalEncoders(const ExternalEncoders &other);
    ExternalEncoders &operator=(const ExternalEncoders &other);
    ~ExternalEncoders() override;

    bool operator==(const ExternalEncoders &other) const { return encoders_ == other.encoders_; }
    bool operator!=(const ExternalEncoders &other) const { return !(*this == other); }

    // Empties the list.
    void SetDefaults() override;
    // "Enc%d", "Command%d", "Ext%d" for 0..9; an entry whose program cannot be read is left out.
    void Load(OptionsStore &store) override;
    // The first ten entries; the keys of the slots beyond the list are deleted.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    int GetCount() const { return static_cast<int>(encoders_.size()); }
    // InvalidArgException for an index outside the list.
    Encoder &GetAt(int index);
    const Encoder &GetAt(int index) const;
    void Add(const Encoder &encoder) { encoders_.push_back(encoder); }
    // InvalidArgException for an index outside the list.
    void RemoveAt(int index);

    // Appends every built-in encoder whose program is in the folder, in table order, unless an encoder
    // with the same program file name (ignoring case) is listed already.
    void DetectEncoders(const std::wstring &folder);
    // The same for each folder of a search path ("a:b:c", as $PATH); empty entries are skipped.
    void DetectEncodersOnPath(const std::wstring &searchPath);
    // DetectEncodersOnPath with the process's $PATH.
    void DetectEncodersOnPath();

    // The built-in catalogue, in table order; filled once and never changed.
    static const std::vector<Encoder> &GetBuiltInEncoders();
    // The built-in record whose program equals the path's file name, ignoring case; null when none.
    static const Encoder *FindBuiltInEncoder(const std::wstring &path);

private:
    std::vector<Encoder> encoders_;
};
