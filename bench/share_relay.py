#!/usr/bin/env python3
"""A TCP relay that delays each direction by a fixed time, as a network's one-way latency does.

Usage: share_relay.py LISTEN_PORT TARGET_PORT DELAY_MS

Listens on 127.0.0.1:LISTEN_PORT and forwards each connection to 127.0.0.1:TARGET_PORT. Every chunk read from one
side is written to the other DELAY_MS after it arrived, in order, without waiting for the chunks before it to be
answered: the link keeps its throughput and only gains latency, like a long cable rather than a slow one. With
0 ms it is a plain relay (its own cost is then the baseline the other delays add to).
"""
import asyncio
import collections
import sys


async def pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    pending = collections.deque()
    arrived = asyncio.Event()
    done = False

    async def read_side():
        nonlocal done
        while True:
            data = await reader.read(1 << 18)
            pending.append((loop.time() + delay, data))
            arrived.set()
            if not data:
                done = True
                return

    async def write_side():
        while True:
            while not pending:
                arrived.clear()
                await arrived.wait()
            due, data = pending.popleft()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                try:
                    writer.write_eof()
                except (OSError, RuntimeError):
                    pass
                return
            writer.write(data)
            await writer.drain()

    try:
        await asyncio.gather(read_side(), write_side())
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main():
    listen, target, delay_ms = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    delay = delay_ms / 1000.0

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        except OSError:
            client_writer.close()
            return
        for w in (client_writer, server_writer):
            sock = w.get_extra_info("socket")
            if sock is not None:
                import socket
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, delay))

    server = await asyncio.start_server(serve, "127.0.0.1", listen)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
