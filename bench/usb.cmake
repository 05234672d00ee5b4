# Frames per second through the capture session and the device worker, against the simulated logger.
tvr_bench(usb_bench tvr_engine tvr_usb_sim)
