#pragma once
// For the pure-logic unit tests built for Windows: the byte-order and address functions the
// tests take from <arpa/inet.h> on Linux come from Winsock there.
#include <winsock2.h>
#include <ws2tcpip.h>
