# The PyPI packages that scripts/setup unpacks. It reads these lines, so keep their shape.
set(ZINDLE_OPENVINO_VERSION 2026.5.1)
set(ZINDLE_LLAMA_VERSION 0.3.38)
set(ZINDLE_SILERO_VERSION 6.2.1)
set(ZINDLE_GEIST_VERSION 1.800)
