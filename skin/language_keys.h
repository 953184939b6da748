#pragma once
// Every key the program looks up, as one list: the shipped language file must translate each
// of them, and in tests a lookup of a key not on the list fails.
#include <QByteArray>
#include <functional>
#include <vector>

const std::vector<const char*>& language_keys();
bool is_language_key(const QByteArray& key);

// Tests: called with every key looked up that is not on the list (nothing by default).
void set_unknown_key_handler(std::function<void(const QByteArray&)> handler);
void report_if_unknown_key(const QByteArray& key);
