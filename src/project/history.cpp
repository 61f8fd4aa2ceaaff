/*
 * Keeps the most recently used project paths, newest first, capped at kMaxCount and mirrored into
 * the settings slots when a settings object is given. Add and Remove both go through Take, which
 * removes a case-insensitive match, so the same path never appears twice. Each change then calls
 * the virtual UpdateMenu, which a subclass overrides to rebuild its menu. Inside the constructor
 * those virtual calls reach THistory's own versions, not a subclass's.
 */
#include "project/history.h"

#include <algorithm>
#include <array>

#include <QFileInfo>

#include "model/errors.h"
#include "project/application_settings.h"

namespace kalmor {

THistory::THistory(TApplicationSettings* settings) : settings_(settings) {
    LoadFromSettings();
    UpdateMenu();
}

QString THistory::Item(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("History index out of bounds");
    return items_.at(index);
}

bool THistory::Take(const QString& path) {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].compare(path, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            return true;
        }
    }
    return false;
}

void THistory::Add(const QString& given, bool store) {
    // A relative path would name another file once the program runs elsewhere.
    const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
    // Take followed by prepend moves an existing entry to the top: for [a, b, c], Add(b) gives [b,
    // a, c] rather than a duplicate.
    Take(path);
    items_.prepend(path);
    while (items_.size() > kMaxCount) items_.removeAt(kMaxCount);
    // With store false the list changes in memory only and the settings keep their old slots.
    if (store) SaveToSettings();
    UpdateMenu();
}

void THistory::Remove(const QString& path) {
    if (!Take(path)) return;
    SaveToSettings();
    UpdateMenu();
}

void THistory::LoadFromSettings() {
    items_.clear();
    if (settings_ == nullptr) return;
    // Every slot is read before anything else happens: the list is never stored half-read.
    std::array<QString, kMaxCount> stored;
    for (int slot = 0; slot < kMaxCount; ++slot)
        stored[static_cast<size_t>(slot)] = settings_->History(slot);
    // Duplicates across slots keep their first position: slots [a, A, "", b, a] load as [a, b].
    for (const QString& path : stored) {
        const bool known = std::any_of(items_.begin(), items_.end(), [&path](const QString& item) {
            return item.compare(path, Qt::CaseInsensitive) == 0;
        });
        if (!path.isEmpty() && !known) items_.append(path);
    }
}

void THistory::SaveToSettings() {
    if (settings_ == nullptr) return;
    // Every slot is written, so a shorter list blanks the slots it no longer fills: with two
    // items, slots 2 to 4 get empty strings.
    for (int slot = 0; slot < kMaxCount; ++slot)
        settings_->SetHistory(slot, slot < Count() ? items_.at(slot) : QString());
}

void THistory::UpdateMenu() {
    if (OnChange) OnChange(this);
}

}  // namespace kalmor
