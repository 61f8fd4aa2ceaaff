#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace kalmor {

class TApplicationSettings;
class THistory;

using THistoryEvent = std::function<void(THistory* sender)>;

// The recently used project files, newest first: at most five, no two equal when letter case is
// ignored, stored in the settings slots History00..History04 after every change. The desktop
// program's menu binding derives from it and rebuilds its entries in UpdateMenu.
class THistory {
public:
    static constexpr int kMaxCount = 5;

    // Loads the list from settings (not owned; may be null for a list that is never stored).
    // A subclass runs its own UpdateMenu once it is constructed.
    explicit THistory(TApplicationSettings* settings);
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;
    virtual ~THistory() = default;

    TApplicationSettings* Settings() const { return settings_; }
    int MaxCount() const { return kMaxCount; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws ERangeError outside 0..Count-1.
    QString Item(int index) const;
    const QStringList& Items() const { return items_; }

    // Puts path at the top (an entry equal to it goes; the oldest goes beyond MaxCount), stores
    // the list when store is set, then UpdateMenu.
    void Add(const QString& path, bool store);
    // Takes out the entry equal to path, letter case ignored; then stores the list and runs
    // UpdateMenu. Nothing happens when no entry matches.
    void Remove(const QString& path);

    // Reads all five slots first, then keeps the non-empty ones in slot order, dropping later
    // duplicates. The store is not written.
    virtual void LoadFromSettings();
    // Writes all five slots; slots beyond the list get the empty string.
    virtual void SaveToSettings();
    // Fires OnChange; a subclass rebuilds its menu entries first.
    virtual void UpdateMenu();

    THistoryEvent OnChange;

private:
    // Removes the entry equal to path; whether there was one.
    bool Take(const QString& path);

    TApplicationSettings* settings_;
    QStringList items_;
};

}  // namespace kalmor
