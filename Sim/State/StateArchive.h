// A model's state as bytes, for snapshots of the whole machine: each model
// names its state fields once, in one `archive` function, and the same
// function saves them into an archive or loads them back from one. Wiring
// (references, listeners, configuration fixed at construction) is not
// state and is never named.
//
//   void Timer::archive(state::Archive& a) { a(cr1_, sr_, arr_, nextUpdate_); }
//
// Fields may be trivially copyable values (integers, enums, arrays, plain
// records), std::string, std::vector and std::optional of archivable
// values, and objects with an `archive(state::Archive&)` member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace state {

class Archive;

namespace detail {
template <typename T, typename = void>
struct HasArchive : std::false_type {};
template <typename T>
struct HasArchive<T, std::void_t<decltype(std::declval<T&>().archive(std::declval<Archive&>()))>>
    : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsArray : std::false_type {};
template <typename T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
// Saved as its bytes: every byte is part of the value.
template <typename T>
struct Plain : std::bool_constant<!HasArchive<T>::value && std::is_trivially_copyable_v<T> &&
                                  (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                   std::has_unique_object_representations_v<T>)> {};
template <typename T, std::size_t N>
struct Plain<std::array<T, N>> : Plain<T> {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

class Archive {
 public:
  // An archive that saves what it is given.
  Archive() = default;
  // An archive that loads from `bytes`, in the order they were saved.
  explicit Archive(const std::vector<std::uint8_t>& bytes) : source_(&bytes) {}

  bool loading() const { return source_ != nullptr; }
  // What was saved.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }
  // Everything saved has been loaded again.
  bool complete() const { return source_ == nullptr || at_ == source_->size(); }

  template <typename... T>
  void operator()(T&... fields) {
    (field(fields), ...);
  }

  // Raw bytes, in either direction.
  void raw(void* data, std::size_t size) {
    if (size == 0) return;
    if (!loading()) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      bytes_.insert(bytes_.end(), bytes, bytes + size);
      return;
    }
    if (size > source_->size() - at_) throw std::runtime_error("machine snapshot: the state is cut short");
    std::memcpy(data, source_->data() + at_, size);
    at_ += size;
  }

 private:
  template <typename T>
  void field(T& value) {
    if constexpr (detail::HasArchive<T>::value) {
      value.archive(*this);
    } else if constexpr (std::is_same_v<T, std::string>) {
      std::size_t size = value.size();
      raw(&size, sizeof size);
      if (loading()) value.resize(size);
      raw(value.data(), size);
    } else if constexpr (detail::IsVector<T>::value) {
      std::size_t size = value.size();
      raw(&size, sizeof size);
      if (loading()) value.resize(size);
      using Item = typename T::value_type;
      if constexpr (detail::Plain<Item>::value) {
        raw(value.data(), size * sizeof(Item));
      } else {
        for (Item& item : value) field(item);
      }
    } else if constexpr (detail::IsOptional<T>::value) {
      bool present = value.has_value();
      raw(&present, sizeof present);
      if (loading()) {
        if (present) {
          value.emplace();
        } else {
          value.reset();
        }
      }
      if (present) field(*value);
    } else if constexpr (detail::IsArray<T>::value && !detail::Plain<T>::value) {
      for (auto& item : value) field(item);
    } else {
      // Padding would carry whatever the memory held: equal states would
      // give unequal bytes.
      static_assert(detail::Plain<T>::value,
                    "a state field must be a number, an enum, a record without padding, a container of "
                    "them, or have archive(state::Archive&)");
      raw(&value, sizeof value);
    }
  }

  std::vector<std::uint8_t> bytes_;
  const std::vector<std::uint8_t>* source_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace state
