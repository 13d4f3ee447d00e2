#pragma once
// A list of records held as a settings group: the elements (each a group of type T) by value, loaded
// from and saved to an array of the store. A record with a list member loads it with
//     list.LoadItems(store.GetArray(L"tracklist"));
// and saves it with
//     list.SaveItems(store.GetArray(L"tracklist"), force);
// T needs a default constructor that sets its defaults, assignment, and Load/Save with a store.
#include "settings/Options.h"

#include <algorithm>
#include <memory>
#include <vector>

class IOptionsList {
public:
    virtual ~IOptionsList() = default;
    virtual Options *AsOptions() = 0;
    virtual IOptionsList *AsOptionsList() = 0;
    // Replaces the elements by those of the array; a null array leaves them as they are.
    virtual void LoadItems(std::shared_ptr<OptionsStoreArray> array) = 0;
    // Appends each element to the array; a null array, or one that keeps nothing, writes nothing.
    virtual void SaveItems(std::shared_ptr<OptionsStoreArray> array, bool force) = 0;
};

template <class T> class OptionsList : public Options, public IOptionsList {
public:
    OptionsList() : Options(&OptionsSettingList::GetEmpty()) {}
    OptionsList(const OptionsList &other) : Options(other), items_(other.items_) {}
    OptionsList &operator=(const OptionsList &other) {
        Options::operator=(other);
        items_ = other.items_;
        return *this;
    }
    ~OptionsList() override = default;

    // The instance that stands for T's lists in settings declarations:
    //     {L"Artists", L"artists", L"", OptionsList<DiscogsArtist>::GetPrototypeSetting()}
    static OptionsList *GetPrototype() {
        static OptionsList prototype;
        return &prototype;
    }
    static OptionsListPrototype GetPrototypeSetting() { return OptionsListPrototype{GetPrototype()}; }

    void SetDefaults() override { items_.clear(); }
    // The store's own value is the array.
    void Load(OptionsStore &store) override { LoadItems(store.GetArray(nullptr)); }
    // An empty list leaves the store untouched.
    void Save(OptionsStore &store, bool force) override {
        if (!items_.empty())
            SaveItems(store.GetArray(nullptr), force);
    }
    using Options::Load;
    using Options::Save;

    Options *AsOptions() override { return this; }
    OptionsList *AsOptionsList() override { return this; }

    void LoadItems(std::shared_ptr<OptionsStoreArray> array) override {
        if (!array)
            return;
        items_.clear();
        items_.resize(static_cast<size_t>(std::max(array->GetCount(), 0)));
        for (int i = 0; i < array->GetCount(); ++i) {
            T item;
            if (std::shared_ptr<OptionsStore> store = array->GetItem(i))
                item.Load(*store);
            if (static_cast<size_t>(i) >= items_.size())
                items_.resize(static_cast<size_t>(i) + 1);
            items_[static_cast<size_t>(i)] = item;
        }
    }

    void SaveItems(std::shared_ptr<OptionsStoreArray> array, bool force) override {
        if (!array)
            return;
        for (T &item : items_)
            if (std::shared_ptr<OptionsStore> store = array->Append())
                item.Save(*store, force);
    }

    // The elements, as a growable array.
    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return items_.empty(); }
    T &operator[](int index) { return items_[static_cast<size_t>(index)]; }
    const T &operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    T &ElementAt(int index) { return items_[static_cast<size_t>(index)]; }
    const T &GetAt(int index) const { return items_[static_cast<size_t>(index)]; }
    int Add(const T &item) {
        items_.push_back(item);
        return GetSize() - 1;
    }
    void RemoveAt(int index) { items_.erase(items_.begin() + index); }
    void RemoveAll() { items_.clear(); }
    std::vector<T> &GetItems() { return items_; }
    const std::vector<T> &GetItems() const { return items_; }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};
