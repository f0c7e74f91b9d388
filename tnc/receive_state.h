#pragma once

namespace kvt {

// The receive notification: On runs the receive handler whenever bytes wait;
// Held and Off leave the bytes waiting in the link until it is On again.
enum class ReceiveMode { On, Held, Off };

}  // namespace kvt
