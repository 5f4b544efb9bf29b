#pragma once

#include <QHostAddress>
#include <QList>

#include "platform/TcpConnections.h"

// Which connection a request went out on. Qt keeps connections to a server
// alive and hands each request to whichever of them is free, and does not
// say which: it is told here from the kernel's count of the bytes each
// connection has sent. A connection to the server that has sent something
// since the last request to it was placed carries the request placed now.
// When two requests went out before the first was placed, both get the
// connections of both; the next request that finds nothing new sent went out
// on one of the connections the last one was given.
namespace RequestConnections {

// Called once Qt says a request to one of `addresses` on `port` was sent, on
// any thread; the connections that may carry it.
TTcpConnections Place(const QList<QHostAddress>& addresses, quint16 port);

// Where a request may be that Qt has not said it sent: Qt says so once the
// whole of it is written, and one with a body can be stuck in the answer
// before that. The connections to the server that have sent something since
// the last request to it was placed; none when nothing was sent. Nothing is
// placed by this.
TTcpConnections Unplaced(const QList<QHostAddress>& addresses, quint16 port);

}  // namespace RequestConnections
