#pragma once
// For the pure-logic unit tests built for Windows: see arpa/inet.h beside this folder.
#include <winsock2.h>
#include <ws2tcpip.h>
