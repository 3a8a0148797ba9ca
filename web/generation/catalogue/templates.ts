import type { BuiltInDefinition } from "./definitions";
import type { NodeDefinition, NodeTemplate } from "./types";

/**
 * A template of one built-in definition: its default variant must be one of
 * that definition's variants and its aliases must rename that definition's
 * input ports.
 */
type TemplateOf<Definition> =
  Definition extends NodeDefinition<infer Id, infer Input, string, string, infer Variant>
    ? {
        readonly templateType: string;
        readonly definitionId: Id;
        readonly defaultVariantId?: Variant;
        readonly portAliases?: Readonly<Partial<Record<Input, string>>>;
      }
    : never;

/** The Node Library palette, in its order. */
export const NODE_TEMPLATES = [
  { templateType: "qwen_image_2_1", definitionId: "zuvi.image.qwen_image_2_1", defaultVariantId: "qwen.image_2_1.nsfw" },
  { templateType: "minimax_h3", definitionId: "zuvi.video.minimax_h3", defaultVariantId: "minimax.h3.nsfw" },
  { templateType: "image_input", definitionId: "zuvi.image.input" },
  { templateType: "image_output", definitionId: "zuvi.image.output" },
  { templateType: "audio_input", definitionId: "zuvi.audio.input" },
  { templateType: "audio_output", definitionId: "zuvi.audio.output" },
  { templateType: "video_input", definitionId: "zuvi.video.input" },
  { templateType: "video_output", definitionId: "zuvi.video.output" },
  { templateType: "text_input", definitionId: "zuvi.text.input" },
  { templateType: "text_output", definitionId: "zuvi.text.output" },
  { templateType: "index_tts_2_vector", definitionId: "zuvi.audio.index_tts_2_vector", defaultVariantId: "index_tts_2.vector" },
  {
    templateType: "index_tts_2_audio",
    definitionId: "zuvi.audio.index_tts_2_audio",
    defaultVariantId: "index_tts_2.emotion_audio",
  },
  { templateType: "longcat_tts", definitionId: "zuvi.audio.longcat_tts", defaultVariantId: "longcat.tts" },
  { templateType: "qwen3_asr", definitionId: "zuvi.audio.qwen3_asr", defaultVariantId: "qwen3.asr" },
  { templateType: "suno_music", definitionId: "zuvi.audio.suno_music", defaultVariantId: "suno.music" },
  { templateType: "suno_cover", definitionId: "zuvi.audio.suno_cover", defaultVariantId: "suno.cover" },
  { templateType: "suno_add_vocals", definitionId: "zuvi.audio.suno_add_vocals", defaultVariantId: "suno.add_vocals" },
  { templateType: "suno_sound_effect", definitionId: "zuvi.audio.suno_sound_effect", defaultVariantId: "suno.sound_effect" },
  { templateType: "suno_stem_split", definitionId: "zuvi.audio.suno_stem_split", defaultVariantId: "suno.stem_split" },
  { templateType: "grok_translate", definitionId: "zuvi.text.grok_translate", defaultVariantId: "grok.translate" },
  { templateType: "grok_4_3", definitionId: "zuvi.text.grok_4_3", defaultVariantId: "grok.4_3.general" },
  { templateType: "gpt_5_5", definitionId: "zuvi.text.gpt_5_5", defaultVariantId: "gpt.5_5.general" },
  {
    templateType: "chinese_variant_convert",
    definitionId: "zuvi.text.chinese_variant_convert",
    defaultVariantId: "chinese.variant_convert",
  },
  { templateType: "text_to_image", definitionId: "zuvi.image.text_to_image", defaultVariantId: "t2i.general.natural_b" },
  {
    templateType: "qwen_image_edit_2511",
    definitionId: "zuvi.image.qwen_image_edit_2511",
    defaultVariantId: "qwen.image_edit_2511.nsfw",
  },
  { templateType: "external_image", definitionId: "zuvi.image.external_image", defaultVariantId: "external.gpt_image_2" },
  {
    templateType: "image_to_video",
    definitionId: "zuvi.video.image_to_video",
    defaultVariantId: "i2v.general.single_image_a",
    portAliases: { sourceImage: "source" },
  },
  {
    templateType: "dual_frame_to_video",
    definitionId: "zuvi.video.image_to_video",
    defaultVariantId: "i2v.general.first_last_frame_a",
  },
  {
    templateType: "seedance_video",
    definitionId: "zuvi.video.seedance",
    defaultVariantId: "seedance.2_0.standard",
    portAliases: { sourceImage: "reference" },
  },
  { templateType: "happyhorse_video", definitionId: "zuvi.video.happyhorse", defaultVariantId: "happyhorse.1_0.standard" },
  { templateType: "grok_imagine_video", definitionId: "zuvi.video.grok_imagine", defaultVariantId: "grok_imagine.1_5.video" },
  { templateType: "veo3_generate_video", definitionId: "zuvi.video.veo3_generate", defaultVariantId: "veo3.1.fast.generate" },
  { templateType: "veo3_edit_video", definitionId: "zuvi.video.veo3_edit", defaultVariantId: "veo3.1.fast.remix" },
] as const satisfies readonly TemplateOf<BuiltInDefinition>[];

// The literal table stays checked above; callers see plain template records.
export const BUILT_IN_TEMPLATES: readonly NodeTemplate[] = NODE_TEMPLATES;
