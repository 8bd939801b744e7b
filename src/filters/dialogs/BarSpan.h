#pragma once
// The lit part of a dialog's level bar or meter: pixels [from, to) along it, empty when from >= to.
// The laws that size each dialog's bars return it as pure functions, so they are tested without a
// window.
struct BarSpan {
  int from = 0;
  int to = 0;
  bool Empty() const { return from >= to; }
};
