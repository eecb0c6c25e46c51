# Types of the module tornel (built from tornel_module.cpp).
from typing import Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Engine = Literal["single", "double"]

class RunError(Exception):
    output: str
    line: Optional[int]

def transform(
    x: Union[npt.ArrayLike, Tuple[npt.ArrayLike, npt.ArrayLike]],
    size: int,
    *,
    inverse: bool = ...,
    engine: Engine = ...,
    reorder: bool = ...,
    numbered: bool = ...,
) -> Union[npt.NDArray[np.complex64], npt.NDArray[np.complex128]]: ...
def run_text(
    text: Union[str, bytes],
    size: int,
    *,
    inverse: bool = ...,
    engine: Engine = ...,
    reorder_fft: bool = ...,
    reorder_ifft: bool = ...,
    numbered: bool = ...,
    decimal_comma: bool = ...,
) -> str: ...
def frequencies(
    size: int,
    *,
    engine: Engine = ...,
    inverse: bool = ...,
    reorder: bool = ...,
    rate: Optional[float] = ...,
) -> npt.NDArray[np.float64]: ...
def format(values: npt.ArrayLike, *, numbered: bool = ..., size: Optional[int] = ...) -> str: ...
