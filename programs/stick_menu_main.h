#pragma once

// The stick's menu, until the PC is powered off or restarted from it or its
// input ends; its exit status.
int StickMenuMain();
