#pragma once

// The name of the running instance's socket in the user's runtime directory.
// Plain C++: the launcher reads it before any library of the app is loaded.
inline constexpr char kSingleInstanceSocketName[] = "cn.morvane.tavurion.sock";
