# The jobs of blf_job done by python-can, to time beside it (/usr/bin/python3 with python3-can):
#   blf_python_can.py write FILE N   the same traffic as bench/blf_traffic.h, python-can's default compression
#   blf_python_can.py read FILE      reads every frame and prints how many
import sys

import can


def traffic(n):
    message = n % 40
    rnd = n // 40
    if message % 5 == 4:
        arbitration_id, extended, fd, length = 0x300 + message, False, True, 64
    elif message < 20:
        arbitration_id, extended, fd, length = 0x100 + message * 8, False, False, 8
    else:
        arbitration_id, extended, fd, length = 0x18FF0000 + message, True, False, 8
    data = bytearray(length)
    total = 0
    for i in range(length - 1):
        v = rnd & 0x0F if i == 0 else (rnd * (i + message)) >> (i % 4 * 2 + 4)
        data[i] = v & 0xFF
        total = (total + data[i]) & 0xFF
    data[length - 1] = total
    return can.Message(timestamp=1766397600.0 + n * 1e-6, arbitration_id=arbitration_id, is_extended_id=extended,
                       is_fd=fd, bitrate_switch=fd, data=bytes(data), channel=message % 2)


def main():
    job, path = sys.argv[1], sys.argv[2]
    if job == "write":
        writer = can.BLFWriter(path)
        for n in range(int(sys.argv[3])):
            writer.on_message_received(traffic(n))
        writer.stop()
    elif job == "read":
        print(sum(1 for _ in can.BLFReader(path)))


main()
