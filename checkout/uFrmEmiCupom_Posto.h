#pragma once
// The sale screen's fuel entry opened by itself on a fiscal-printer terminal.

class TFrmEmiCupom;

namespace emicupomposto {

// With no sale open, kind 0 and the automatic station flag: the dispensing entry, once the focus
// change that asked for it is over.
void AbreAbastecimentoAutomatico(TFrmEmiCupom& Tela);

} // namespace emicupomposto
